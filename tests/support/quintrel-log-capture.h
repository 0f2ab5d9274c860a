#pragma once
// Collects the log messages (warnings, criticals) of a scope instead of printing them, so a
// test can assert the exact text a failure logs.

#include <glib.h>
#include <string>
#include <vector>

namespace qtest
{

class LogCapture
{
public:
  LogCapture() { previous_ = g_log_set_default_handler(&LogCapture::handler, this); }
  ~LogCapture() { g_log_set_default_handler(previous_, nullptr); }
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  const std::vector<std::string> &messages() const { return messages_; }
  /* TRUE when a message contains text. */
  bool contains(const std::string &text) const
  {
    for (const auto &m : messages_)
      if (m.find(text) != std::string::npos)
        return true;
    return false;
  }
  void clear() { messages_.clear(); }

private:
  static void handler(const gchar *domain, GLogLevelFlags, const gchar *message, gpointer data)
  {
    auto *self = static_cast<LogCapture *>(data);
    self->messages_.push_back(std::string(domain != nullptr ? domain : "") + ": " + message);
  }
  GLogFunc previous_ = nullptr;
  std::vector<std::string> messages_;
};

/* Runs every pending source of the default main context. */
inline void drain_main_loop()
{
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

} // namespace qtest
