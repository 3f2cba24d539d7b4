/*
 * Shows a message in a system box on Windows, and elsewhere through a replaceable callback or
 * standard error.
 */
#include "platform/message.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdio>
#endif

namespace platform {

#if defined(_WIN32)

void ShowModalMessage(const char* text, const char* caption) {
  MessageBoxA(GetActiveWindow(), text, caption, 0);
}

// The observer is ignored here; the box is shown regardless.
void SetMessageObserver(MessageObserver) {}

#else

namespace {
// While null, messages go to stderr.
MessageObserver messageObserver = nullptr;
}

void ShowModalMessage(const char* text, const char* caption) {
  if (messageObserver != nullptr) {
    messageObserver(text, caption);
  } else {
    std::fprintf(stderr, "%s: %s\n", caption, text);
  }
}

void SetMessageObserver(MessageObserver observer) { messageObserver = observer; }

#endif

}  // namespace platform
