#pragma once
// The WebView2 interfaces as plain tables of slots, expanded from the same method lists as the
// interfaces themselves (webview2.h), and the published slot number of every method we call.
// webview2_slots.cpp checks each at compile time; a unit test calls through the interfaces.
#include <cstddef>

#include "host/win32/webview2.h"

namespace fdsa::host::wv2::slots {

#define FDSA_WV2_SLOT(name, ...) void* name;
#define FDSA_WV2_IUNKNOWN_SLOTS \
  void* QueryInterface;         \
  void* AddRef;                 \
  void* Release;

struct EnvironmentCompleted {
  FDSA_WV2_IUNKNOWN_SLOTS
  FDSA_WV2_ENVIRONMENT_COMPLETED(FDSA_WV2_SLOT)
};
struct ControllerCompleted {
  FDSA_WV2_IUNKNOWN_SLOTS
  FDSA_WV2_CONTROLLER_COMPLETED(FDSA_WV2_SLOT)
};
struct Environment {
  FDSA_WV2_IUNKNOWN_SLOTS
  FDSA_WV2_ENVIRONMENT(FDSA_WV2_SLOT)
};
// ICoreWebView2Controller4 with everything it inherits, in order.
struct Controller4 {
  FDSA_WV2_IUNKNOWN_SLOTS
  FDSA_WV2_CONTROLLER(FDSA_WV2_SLOT)
  FDSA_WV2_CONTROLLER2(FDSA_WV2_SLOT)
  FDSA_WV2_CONTROLLER3(FDSA_WV2_SLOT)
  FDSA_WV2_CONTROLLER4(FDSA_WV2_SLOT)
};
struct WebView {
  FDSA_WV2_IUNKNOWN_SLOTS
  FDSA_WV2_WEBVIEW(FDSA_WV2_SLOT)
};
struct Settings {
  FDSA_WV2_IUNKNOWN_SLOTS
  FDSA_WV2_SETTINGS(FDSA_WV2_SLOT)
};
struct NavigationStartingArgs {
  FDSA_WV2_IUNKNOWN_SLOTS
  FDSA_WV2_NAVIGATION_STARTING_ARGS(FDSA_WV2_SLOT)
};
struct NewWindowArgs {
  FDSA_WV2_IUNKNOWN_SLOTS
  FDSA_WV2_NEW_WINDOW_ARGS(FDSA_WV2_SLOT)
};

#undef FDSA_WV2_SLOT
#undef FDSA_WV2_IUNKNOWN_SLOTS

constexpr size_t slotOf(size_t offset) { return offset / sizeof(void*); }

// Published slot numbers (IUnknown's three first) of the methods this program calls.
namespace published {
inline constexpr size_t EnvironmentCompleted_Invoke = 3;
inline constexpr size_t ControllerCompleted_Invoke = 3;
inline constexpr size_t Environment_CreateCoreWebView2Controller = 3;
inline constexpr size_t Controller_put_IsVisible = 4;
inline constexpr size_t Controller_put_Bounds = 6;
inline constexpr size_t Controller_MoveFocus = 12;
inline constexpr size_t Controller_NotifyParentWindowPositionChanged = 23;
inline constexpr size_t Controller_Close = 24;
inline constexpr size_t Controller_get_CoreWebView2 = 25;
inline constexpr size_t Controller2_put_DefaultBackgroundColor = 27;
inline constexpr size_t Controller4_put_AllowExternalDrop = 37;
inline constexpr size_t WebView_get_Settings = 3;
inline constexpr size_t WebView_Navigate = 5;
inline constexpr size_t WebView_add_NavigationStarting = 7;
inline constexpr size_t WebView_add_NewWindowRequested = 44;
inline constexpr size_t NavigationStartingArgs_get_Uri = 3;
inline constexpr size_t NavigationStartingArgs_put_Cancel = 8;
inline constexpr size_t NewWindowArgs_get_Uri = 3;
inline constexpr size_t NewWindowArgs_put_Handled = 6;
inline constexpr size_t WebView_remove_WindowCloseRequested = 60;  // the last slot of ICoreWebView2
inline constexpr size_t Settings_put_IsWebMessageEnabled = 6;
inline constexpr size_t Settings_put_IsStatusBarEnabled = 10;
inline constexpr size_t Settings_put_AreDevToolsEnabled = 12;
inline constexpr size_t Settings_put_AreHostObjectsAllowed = 16;
}  // namespace published

}  // namespace fdsa::host::wv2::slots
