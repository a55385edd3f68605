/*
 * Declares by hand the WebView2 COM interfaces the window calls and the callback interfaces it
 * hands to the runtime, as abstract structs whose virtual slots must line up with the runtime's
 * own tables. Each FDSA_WV2_* list takes a macro M and names one method per entry. FDSA_WV2_PURE
 * turns every entry into a pure-virtual __stdcall method returning HRESULT, so a method's slot is
 * three (for IUnknown) plus its position in its list. Controller2 to Controller4 each derive from
 * the one before, so their lists carry on counting where the base stops. The IIDs at the end are
 * what QueryInterface is asked for to reach one of these interfaces.
 */
#pragma once
// The few WebView2 COM interfaces this window uses, declared from the published interface
// definition (WebView2.idl, release 1.0 and later; shipped interfaces never change). No SDK
// reaches this build, so these are the project's own declarations of that public ABI.
//
// Each interface's methods are listed once, in the definition's order and including the ones we
// never call, as an X-macro. The list expands into the pure-virtual struct we call through and
// into a plain table of slots (webview2_slots.h) whose offsets are checked at compile time
// against the published slot numbers, so a method out of order fails the build.
#include <windows.h>
#include <eventtoken.h>
#include <oaidl.h>
#include <objidl.h>
#include <unknwn.h>

namespace fdsa::host::wv2 {

// Declared ahead so the method lists can take them as pointer parameters before their bodies
// appear; all eight get full definitions further down.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
// Callback interfaces: objects of these types are passed to the matching add_ methods, and the
// runtime calls their Invoke.
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2NewWindowRequestedEventArgs;
// Types that only appear in methods we never call: their pointers keep the slots' signatures.
struct ICoreWebView2HttpRequestHeaders;
// Out parameter of the new-window args' GetDeferral, slot 9.
struct ICoreWebView2Deferral;
// Out parameter of get_WindowFeatures, slot 10, the last of the new-window args.
struct ICoreWebView2WindowFeatures;
// Parameter of ICoreWebView2's add_ContentLoading, slot 9.
struct ICoreWebView2ContentLoadingEventHandler;
// Parameter of add_SourceChanged, slot 11.
struct ICoreWebView2SourceChangedEventHandler;
// Parameter of add_HistoryChanged, slot 13.
struct ICoreWebView2HistoryChangedEventHandler;
// Shared by add_NavigationCompleted and add_FrameNavigationCompleted, slots 15 and 19.
struct ICoreWebView2NavigationCompletedEventHandler;
// Parameter of add_ScriptDialogOpening, slot 21.
struct ICoreWebView2ScriptDialogOpeningEventHandler;
// Parameter of add_PermissionRequested, slot 23.
struct ICoreWebView2PermissionRequestedEventHandler;
// Parameter of add_ProcessFailed, slot 25.
struct ICoreWebView2ProcessFailedEventHandler;
// Completion callback of AddScriptToExecuteOnDocumentCreated, slot 27.
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
// Completion callback of ExecuteScript, slot 29.
struct ICoreWebView2ExecuteScriptCompletedHandler;
// Completion callback of CapturePreview, slot 30, which also takes the image format enum and an
// IStream.
struct ICoreWebView2CapturePreviewCompletedHandler;
// Parameter of add_WebMessageReceived, slot 34.
struct ICoreWebView2WebMessageReceivedEventHandler;
// Completion callback of CallDevToolsProtocolMethod, slot 36.
struct ICoreWebView2CallDevToolsProtocolMethodCompletedHandler;
// Out parameter of GetDevToolsProtocolEventReceiver, slot 42.
struct ICoreWebView2DevToolsProtocolEventReceiver;
// Parameter of add_DocumentTitleChanged, slot 46.
struct ICoreWebView2DocumentTitleChangedEventHandler;
// Parameter of add_ContainsFullScreenElementChanged, slot 52.
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
// Parameter of add_WebResourceRequested, slot 55.
struct ICoreWebView2WebResourceRequestedEventHandler;
// Parameter of add_WindowCloseRequested, slot 59, the second to last slot of ICoreWebView2.
struct ICoreWebView2WindowCloseRequestedEventHandler;
// Parameter of the controller's add_ZoomFactorChanged, slot 9.
struct ICoreWebView2ZoomFactorChangedEventHandler;
// Parameter of the controller's add_MoveFocusRequested, slot 13.
struct ICoreWebView2MoveFocusRequestedEventHandler;
// Shared by the controller's add_GotFocus and add_LostFocus, slots 15 and 17.
struct ICoreWebView2FocusChangedEventHandler;
// Parameter of the controller's add_AcceleratorKeyPressed, slot 19.
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
// Parameter of Controller3's add_RasterizationScaleChanged, slot 32.
struct ICoreWebView2RasterizationScaleChangedEventHandler;
// Out parameter of the environment's CreateWebResourceResponse, slot 4.
struct ICoreWebView2WebResourceResponse;
// Parameter of the environment's add_NewBrowserVersionAvailable, slot 6.
struct ICoreWebView2NewBrowserVersionAvailableEventHandler;

// Enumerations are 32-bit ([v1_enum]).
enum COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT : int {};
// No enumerators are needed, only the fixed 4-byte int size, which the by-value parameter of
// Add/RemoveWebResourceRequestedFilter (slots 57 and 58) depends on; a value would be given by a
// cast.
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : int {};
// Type of Controller3's get_BoundsMode and put_BoundsMode, slots 34 and 35.
enum COREWEBVIEW2_BOUNDS_MODE : int {};
// The only enum here with named values; MoveFocus (controller slot 12) takes it by value as a
// 32-bit int.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : int {
  // The numbers are written out, so reordering these lines cannot change what the runtime
  // receives.
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// Passed by value to put_DefaultBackgroundColor (slot 27): four BYTE fields, four bytes, read in
// the order A, R, G, B, so swapping fields changes the colour the runtime gets.
struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

// ------------------------------------------------------------------------------------------------
// Method lists: M(name, parameters...). Every list starts after IUnknown's three slots.

#define FDSA_WV2_ENVIRONMENT(M)                                                                  \
  M(CreateCoreWebView2Controller, HWND parentWindow,                                             \
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler)                          \
  M(CreateWebResourceResponse, IStream* content, int statusCode, LPCWSTR reasonPhrase,           \
    LPCWSTR headers, ICoreWebView2WebResourceResponse** response)                                \
  M(get_BrowserVersionString, LPWSTR* versionInfo)                                               \
  M(add_NewBrowserVersionAvailable, ICoreWebView2NewBrowserVersionAvailableEventHandler* handler, \
    EventRegistrationToken* token)                                                               \
  M(remove_NewBrowserVersionAvailable, EventRegistrationToken token)

// Invoke is slot 3; errorCode carries the creation result along with the environment pointer.
#define FDSA_WV2_ENVIRONMENT_COMPLETED(M) \
  M(Invoke, HRESULT errorCode, ICoreWebView2Environment* createdEnvironment)

// Invoke receives the creation result and the new controller.
#define FDSA_WV2_CONTROLLER_COMPLETED(M) \
  M(Invoke, HRESULT errorCode, ICoreWebView2Controller* createdController)

// 23 entries, slots 3 to 25; get_CoreWebView2 is the last at 25, so Controller2's first entry
// lands on 26.
#define FDSA_WV2_CONTROLLER(M)                                                                   \
  M(get_IsVisible, BOOL* isVisible)                                                              \
  M(put_IsVisible, BOOL isVisible)                                                               \
  M(get_Bounds, RECT* bounds)                                                                    \
  M(put_Bounds, RECT bounds)                                                                     \
  M(get_ZoomFactor, double* zoomFactor)                                                          \
  M(put_ZoomFactor, double zoomFactor)                                                           \
  M(add_ZoomFactorChanged, ICoreWebView2ZoomFactorChangedEventHandler* handler,                  \
    EventRegistrationToken* token)                                                               \
  M(remove_ZoomFactorChanged, EventRegistrationToken token)                                      \
  M(SetBoundsAndZoomFactor, RECT bounds, double zoomFactor)                                      \
  M(MoveFocus, COREWEBVIEW2_MOVE_FOCUS_REASON reason)                                            \
  M(add_MoveFocusRequested, ICoreWebView2MoveFocusRequestedEventHandler* handler,                \
    EventRegistrationToken* token)                                                               \
  M(remove_MoveFocusRequested, EventRegistrationToken token)                                     \
  M(add_GotFocus, ICoreWebView2FocusChangedEventHandler* handler, EventRegistrationToken* token) \
  M(remove_GotFocus, EventRegistrationToken token)                                               \
  M(add_LostFocus, ICoreWebView2FocusChangedEventHandler* handler, EventRegistrationToken* token) \
  M(remove_LostFocus, EventRegistrationToken token)                                              \
  M(add_AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler* handler,          \
    EventRegistrationToken* token)                                                               \
  M(remove_AcceleratorKeyPressed, EventRegistrationToken token)                                  \
  M(get_ParentWindow, HWND* parentWindow)                                                        \
  M(put_ParentWindow, HWND parentWindow)                                                         \
  M(NotifyParentWindowPositionChanged)                                                           \
  M(Close)                                                                                       \
  M(get_CoreWebView2, ICoreWebView2** coreWebView2)

// Slots 26 and 27, directly after the base controller's 25.
#define FDSA_WV2_CONTROLLER2(M)                          \
  M(get_DefaultBackgroundColor, COREWEBVIEW2_COLOR* color) \
  M(put_DefaultBackgroundColor, COREWEBVIEW2_COLOR color)

// Eight entries, slots 28 to 35: the rasterization scale, monitor scale detection and bounds mode.
#define FDSA_WV2_CONTROLLER3(M)                                                                  \
  M(get_RasterizationScale, double* scale)                                                       \
  M(put_RasterizationScale, double scale)                                                        \
  M(get_ShouldDetectMonitorScaleChanges, BOOL* value)                                            \
  M(put_ShouldDetectMonitorScaleChanges, BOOL value)                                             \
  M(add_RasterizationScaleChanged, ICoreWebView2RasterizationScaleChangedEventHandler* handler,  \
    EventRegistrationToken* token)                                                               \
  M(remove_RasterizationScaleChanged, EventRegistrationToken token)                              \
  M(get_BoundsMode, COREWEBVIEW2_BOUNDS_MODE* boundsMode)                                        \
  M(put_BoundsMode, COREWEBVIEW2_BOUNDS_MODE boundsMode)

// Slots 36 and 37, the last two of the controller chain.
#define FDSA_WV2_CONTROLLER4(M)            \
  M(get_AllowExternalDrop, BOOL* value)    \
  M(put_AllowExternalDrop, BOOL value)

// 58 entries, slots 3 to 60; for example Navigate is the third entry, so slot 5, and
// PostWebMessageAsJson is slot 32. Events come in add/remove pairs, so dropping one half shifts
// every later slot by one.
#define FDSA_WV2_WEBVIEW(M)                                                                      \
  M(get_Settings, ICoreWebView2Settings** settings)                                              \
  M(get_Source, LPWSTR* uri)                                                                     \
  M(Navigate, LPCWSTR uri)                                                                       \
  M(NavigateToString, LPCWSTR htmlContent)                                                       \
  M(add_NavigationStarting, ICoreWebView2NavigationStartingEventHandler* h, EventRegistrationToken* t) \
  M(remove_NavigationStarting, EventRegistrationToken token)                                     \
  M(add_ContentLoading, ICoreWebView2ContentLoadingEventHandler* h, EventRegistrationToken* t)   \
  M(remove_ContentLoading, EventRegistrationToken token)                                         \
  M(add_SourceChanged, ICoreWebView2SourceChangedEventHandler* h, EventRegistrationToken* t)     \
  M(remove_SourceChanged, EventRegistrationToken token)                                          \
  M(add_HistoryChanged, ICoreWebView2HistoryChangedEventHandler* h, EventRegistrationToken* t)   \
  M(remove_HistoryChanged, EventRegistrationToken token)                                         \
  M(add_NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler* h, EventRegistrationToken* t) \
  M(remove_NavigationCompleted, EventRegistrationToken token)                                    \
  M(add_FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler* h, EventRegistrationToken* t) \
  M(remove_FrameNavigationStarting, EventRegistrationToken token)                                \
  M(add_FrameNavigationCompleted, ICoreWebView2NavigationCompletedEventHandler* h, EventRegistrationToken* t) \
  M(remove_FrameNavigationCompleted, EventRegistrationToken token)                               \
  M(add_ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler* h, EventRegistrationToken* t) \
  M(remove_ScriptDialogOpening, EventRegistrationToken token)                                    \
  M(add_PermissionRequested, ICoreWebView2PermissionRequestedEventHandler* h, EventRegistrationToken* t) \
  M(remove_PermissionRequested, EventRegistrationToken token)                                    \
  M(add_ProcessFailed, ICoreWebView2ProcessFailedEventHandler* h, EventRegistrationToken* t)     \
  M(remove_ProcessFailed, EventRegistrationToken token)                                          \
  M(AddScriptToExecuteOnDocumentCreated, LPCWSTR javaScript,                                     \
    ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler)                   \
  M(RemoveScriptToExecuteOnDocumentCreated, LPCWSTR id)                                          \
  M(ExecuteScript, LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler)      \
  M(CapturePreview, COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT imageFormat, IStream* imageStream, \
    ICoreWebView2CapturePreviewCompletedHandler* handler)                                        \
  M(Reload)                                                                                      \
  M(PostWebMessageAsJson, LPCWSTR webMessageAsJson)                                              \
  M(PostWebMessageAsString, LPCWSTR webMessageAsString)                                          \
  M(add_WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler* h, EventRegistrationToken* t) \
  M(remove_WebMessageReceived, EventRegistrationToken token)                                     \
  M(CallDevToolsProtocolMethod, LPCWSTR methodName, LPCWSTR parametersAsJson,                    \
    ICoreWebView2CallDevToolsProtocolMethodCompletedHandler* handler)                            \
  M(get_BrowserProcessId, UINT32* value)                                                         \
  M(get_CanGoBack, BOOL* canGoBack)                                                              \
  M(get_CanGoForward, BOOL* canGoForward)                                                        \
  M(GoBack)                                                                                      \
  M(GoForward)                                                                                   \
  M(GetDevToolsProtocolEventReceiver, LPCWSTR eventName,                                         \
    ICoreWebView2DevToolsProtocolEventReceiver** receiver)                                       \
  M(Stop)                                                                                        \
  M(add_NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler* h, EventRegistrationToken* t) \
  M(remove_NewWindowRequested, EventRegistrationToken token)                                     \
  M(add_DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler* h, EventRegistrationToken* t) \
  M(remove_DocumentTitleChanged, EventRegistrationToken token)                                   \
  M(get_DocumentTitle, LPWSTR* title)                                                            \
  M(AddHostObjectToScript, LPCWSTR name, VARIANT* object)                                        \
  M(RemoveHostObjectFromScript, LPCWSTR name)                                                    \
  M(OpenDevToolsWindow)                                                                          \
  M(add_ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler* h, \
    EventRegistrationToken* t)                                                                   \
  M(remove_ContainsFullScreenElementChanged, EventRegistrationToken token)                       \
  M(get_ContainsFullScreenElement, BOOL* containsFullScreenElement)                              \
  M(add_WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* t) \
  M(remove_WebResourceRequested, EventRegistrationToken token)                                   \
  M(AddWebResourceRequestedFilter, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) \
  M(RemoveWebResourceRequestedFilter, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) \
  M(add_WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler* h, EventRegistrationToken* t) \
  M(remove_WindowCloseRequested, EventRegistrationToken token)

// Invoke, slot 3, gets the sending web view and the navigation's args.
#define FDSA_WV2_NAVIGATION_STARTING_HANDLER(M) \
  M(Invoke, ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args)

// Seven entries, slots 3 to 9; put_Cancel is slot 8.
#define FDSA_WV2_NAVIGATION_STARTING_ARGS(M)                 \
  M(get_Uri, LPWSTR* uri)                                    \
  M(get_IsUserInitiated, BOOL* value)                        \
  M(get_IsRedirected, BOOL* value)                           \
  M(get_RequestHeaders, ICoreWebView2HttpRequestHeaders** h) \
  M(get_Cancel, BOOL* cancel)                                \
  M(put_Cancel, BOOL cancel)                                 \
  M(get_NavigationId, UINT64* id)

// Invoke, slot 3, gets the sending web view and the request's args.
#define FDSA_WV2_NEW_WINDOW_HANDLER(M) \
  M(Invoke, ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args)

// Eight entries, slots 3 to 10; put_NewWindow is slot 4 and put_Handled slot 6.
#define FDSA_WV2_NEW_WINDOW_ARGS(M)                         \
  M(get_Uri, LPWSTR* uri)                                   \
  M(put_NewWindow, ICoreWebView2* newWindow)                \
  M(get_NewWindow, ICoreWebView2** newWindow)               \
  M(put_Handled, BOOL handled)                              \
  M(get_Handled, BOOL* handled)                             \
  M(get_IsUserInitiated, BOOL* value)                       \
  M(GetDeferral, ICoreWebView2Deferral** deferral)          \
  M(get_WindowFeatures, ICoreWebView2WindowFeatures** value)

// 18 entries, a get/put pair for each of nine settings, slots 3 to 20; for example
// put_IsScriptEnabled is 4 and put_AreDevToolsEnabled 12.
#define FDSA_WV2_SETTINGS(M)                                        \
  M(get_IsScriptEnabled, BOOL* value)                               \
  M(put_IsScriptEnabled, BOOL value)                                \
  M(get_IsWebMessageEnabled, BOOL* value)                           \
  M(put_IsWebMessageEnabled, BOOL value)                            \
  M(get_AreDefaultScriptDialogsEnabled, BOOL* value)                \
  M(put_AreDefaultScriptDialogsEnabled, BOOL value)                 \
  M(get_IsStatusBarEnabled, BOOL* value)                            \
  M(put_IsStatusBarEnabled, BOOL value)                             \
  M(get_AreDevToolsEnabled, BOOL* value)                            \
  M(put_AreDevToolsEnabled, BOOL value)                             \
  M(get_AreDefaultContextMenusEnabled, BOOL* value)                 \
  M(put_AreDefaultContextMenusEnabled, BOOL value)                  \
  M(get_AreHostObjectsAllowed, BOOL* value)                         \
  M(put_AreHostObjectsAllowed, BOOL value)                          \
  M(get_IsZoomControlEnabled, BOOL* value)                          \
  M(put_IsZoomControlEnabled, BOOL value)                           \
  M(get_IsBuiltInErrorPageEnabled, BOOL* value)                     \
  M(put_IsBuiltInErrorPageEnabled, BOOL value)

// ------------------------------------------------------------------------------------------------
// The interfaces: pure-virtual, __stdcall, no destructors (COM objects are released, not deleted).

#define FDSA_WV2_PURE(name, ...) virtual HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) = 0;

// Defined before ICoreWebView2Environment, because the environment's first method names this type
// and it has no forward declaration; IUnknown fills slots 0 to 2 and Invoke takes slot 3.
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
  FDSA_WV2_CONTROLLER_COMPLETED(FDSA_WV2_PURE)
};
// Receives the environment once creation finishes, through Invoke at slot 3.
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
  FDSA_WV2_ENVIRONMENT_COMPLETED(FDSA_WV2_PURE)
};
// Five entries, slots 3 to 7; CreateCoreWebView2Controller is slot 3 and takes a parent window and
// the completion callback above.
struct ICoreWebView2Environment : IUnknown {
  FDSA_WV2_ENVIRONMENT(FDSA_WV2_PURE)
};
// The base controller; its pointer comes from the controller-completed callback.
struct ICoreWebView2Controller : IUnknown {
  FDSA_WV2_CONTROLLER(FDSA_WV2_PURE)
};
// Derives from the base, so a Controller2 pointer can also call all 23 base methods in their
// slots.
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  FDSA_WV2_CONTROLLER2(FDSA_WV2_PURE)
};
// Extends Controller2, so its own entries start at slot 28.
struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
  FDSA_WV2_CONTROLLER3(FDSA_WV2_PURE)
};
// Extends Controller3, so its two entries take slots 36 and 37.
struct ICoreWebView2Controller4 : ICoreWebView2Controller3 {
  FDSA_WV2_CONTROLLER4(FDSA_WV2_PURE)
};
// The web view itself, reached through the controller's get_CoreWebView2.
struct ICoreWebView2 : IUnknown {
  FDSA_WV2_WEBVIEW(FDSA_WV2_PURE)
};
// Returned by ICoreWebView2's get_Settings; every method is a plain get or put of a BOOL.
struct ICoreWebView2Settings : IUnknown {
  FDSA_WV2_SETTINGS(FDSA_WV2_PURE)
};
// Invoke receives each navigation before it starts.
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
  FDSA_WV2_NAVIGATION_STARTING_HANDLER(FDSA_WV2_PURE)
};
// put_Cancel at slot 8 is the slot that stops a navigation.
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  FDSA_WV2_NAVIGATION_STARTING_ARGS(FDSA_WV2_PURE)
};
// Invoke receives each request for a new window.
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
  FDSA_WV2_NEW_WINDOW_HANDLER(FDSA_WV2_PURE)
};
// put_Handled at slot 6 marks the request as dealt with by the host.
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  FDSA_WV2_NEW_WINDOW_ARGS(FDSA_WV2_PURE)
};

#undef FDSA_WV2_PURE

// Interface identifiers, from the definition's uuid attributes.
inline constexpr IID IID_ICoreWebView2Environment = {
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
// IsEqualIID compares all 16 bytes, so a single wrong byte makes a QueryInterface for this
// callback miss.
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
// IID of the controller-completed callback interface defined above.
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
// IID of the base controller; the completion callback already receives a pointer of this type.
inline constexpr IID IID_ICoreWebView2Controller = {
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
// Asked of a controller to reach put_DefaultBackgroundColor; a controller without this revision
// answers E_NOINTERFACE and sets the pointer to null.
inline constexpr IID IID_ICoreWebView2Controller2 = {
    0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
// Reaches the rasterization and bounds-mode slots 28 to 35.
inline constexpr IID IID_ICoreWebView2Controller3 = {
    0xf9614724, 0x5d2b, 0x41dc, {0xae, 0xf7, 0x73, 0xd6, 0x2b, 0x51, 0x54, 0x3b}};
// Reaches get_AllowExternalDrop and put_AllowExternalDrop, slots 36 and 37.
inline constexpr IID IID_ICoreWebView2Controller4 = {
    0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};
// IID of ICoreWebView2 itself; get_CoreWebView2 on a controller already returns this type.
inline constexpr IID IID_ICoreWebView2 = {
    0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
// IID of the settings interface that get_Settings returns.
inline constexpr IID IID_ICoreWebView2Settings = {
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
// IID of the navigation-starting callback.
inline constexpr IID IID_ICoreWebView2NavigationStartingEventHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
// IID of the new-window callback.
inline constexpr IID IID_ICoreWebView2NewWindowRequestedEventHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};

}  // namespace fdsa::host::wv2
