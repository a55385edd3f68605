// Compile-time check of the WebView2 declarations against the published slot numbers: a method
// missing, added or out of order in webview2.h moves a slot and fails the build here.
#include "host/win32/webview2_slots.h"

namespace fdsa::host::wv2::slots {

// slotOf divides a member's byte offset by the pointer size, and the result is compared with the
// published number. The message names the table and method by stringizing both. On a 64-bit build,
// put_Bounds at offset 48 gives slot 6, so it passes only if it comes right after IUnknown's three
// slots and two more.
#define FDSA_WV2_CHECK(table, method, number)                        \
  static_assert(slotOf(offsetof(table, method)) == published::number, \
                #table "::" #method " is not in its published slot")

FDSA_WV2_CHECK(EnvironmentCompleted, Invoke, EnvironmentCompleted_Invoke);
FDSA_WV2_CHECK(ControllerCompleted, Invoke, ControllerCompleted_Invoke);
FDSA_WV2_CHECK(Environment, CreateCoreWebView2Controller, Environment_CreateCoreWebView2Controller);
// Controller4 holds the base controller's methods and those of its later versions in one table.
// Slots 27 and 37, checked below, prove that those inherited lists come in order.
FDSA_WV2_CHECK(Controller4, put_IsVisible, Controller_put_IsVisible);
FDSA_WV2_CHECK(Controller4, put_Bounds, Controller_put_Bounds);
FDSA_WV2_CHECK(Controller4, MoveFocus, Controller_MoveFocus);
FDSA_WV2_CHECK(Controller4, NotifyParentWindowPositionChanged,
               Controller_NotifyParentWindowPositionChanged);
FDSA_WV2_CHECK(Controller4, Close, Controller_Close);
FDSA_WV2_CHECK(Controller4, get_CoreWebView2, Controller_get_CoreWebView2);
FDSA_WV2_CHECK(Controller4, put_DefaultBackgroundColor, Controller2_put_DefaultBackgroundColor);
FDSA_WV2_CHECK(Controller4, put_AllowExternalDrop, Controller4_put_AllowExternalDrop);
FDSA_WV2_CHECK(WebView, get_Settings, WebView_get_Settings);
FDSA_WV2_CHECK(WebView, Navigate, WebView_Navigate);
FDSA_WV2_CHECK(WebView, remove_WindowCloseRequested, WebView_remove_WindowCloseRequested);
FDSA_WV2_CHECK(WebView, add_NavigationStarting, WebView_add_NavigationStarting);
FDSA_WV2_CHECK(WebView, add_NewWindowRequested, WebView_add_NewWindowRequested);
FDSA_WV2_CHECK(NavigationStartingArgs, get_Uri, NavigationStartingArgs_get_Uri);
FDSA_WV2_CHECK(NavigationStartingArgs, put_Cancel, NavigationStartingArgs_put_Cancel);
FDSA_WV2_CHECK(NewWindowArgs, get_Uri, NewWindowArgs_get_Uri);
FDSA_WV2_CHECK(NewWindowArgs, put_Handled, NewWindowArgs_put_Handled);
FDSA_WV2_CHECK(Settings, put_IsWebMessageEnabled, Settings_put_IsWebMessageEnabled);
FDSA_WV2_CHECK(Settings, put_IsStatusBarEnabled, Settings_put_IsStatusBarEnabled);
FDSA_WV2_CHECK(Settings, put_AreDevToolsEnabled, Settings_put_AreDevToolsEnabled);
FDSA_WV2_CHECK(Settings, put_AreHostObjectsAllowed, Settings_put_AreHostObjectsAllowed);

#undef FDSA_WV2_CHECK

// Every slot is one pointer: no padding, and ICoreWebView2Controller4 ends after slot 37.
static_assert(sizeof(Controller4) == 38 * sizeof(void*));
// A table of 61 pointers runs from slot 0 to slot 60, the published last slot. A method appended
// after remove_WindowCloseRequested fails here even though every offset check above still holds.
static_assert(sizeof(WebView) == 61 * sizeof(void*));
// These sizes check the end of each table, beyond what the offsets above cover, so a method
// appended to either list also fails the build.
static_assert(sizeof(Settings) == 21 * sizeof(void*));
static_assert(sizeof(Environment) == 8 * sizeof(void*));

}  // namespace fdsa::host::wv2::slots
