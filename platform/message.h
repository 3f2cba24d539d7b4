// The one message the plug-in ever shows: a modal box with an OK button.
// On Windows: MessageBoxA owned by GetActiveWindow(), style 0. Elsewhere the
// message goes to an observer that tests install, or to standard error.
#pragma once

namespace platform {

void ShowModalMessage(const char* text, const char* caption);

using MessageObserver = void (*)(const char* text, const char* caption);

// Native build only: routes messages to `observer` (null restores stderr).
void SetMessageObserver(MessageObserver observer);

}  // namespace platform
