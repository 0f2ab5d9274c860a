#pragma once
// Answering the message dialogs that code under test shows and runs by itself.

#include <functional>
#include <string>

namespace qtest
{

// Runs call while a timer closes every message dialog it shows (GTK_RESPONSE_CLOSE); returns
// the text of the last one, or "" when none showed.
std::string answering_dialog(const std::function<void()> &call);

} // namespace qtest
