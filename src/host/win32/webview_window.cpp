// The WebView2 window. Every web view call happens on this thread; App's calls from the bridge's
// threads reach it through the UI queue (webview_host.h).
#include "host/win32/webview_window.h"

#include <windows.h>
#include <ole2.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "host/bridge/bridge.h"
#include "host/win32/com_callback.h"
#include "host/win32/drop_files.h"
#include "host/win32/edge_fallback.h"
#include "host/win32/runtime_locator.h"
#include "host/win32/webview2.h"
#include "host/win32/webview_host.h"
#include "platform/win32/wide.h"

namespace fdsa::host {

namespace {

using namespace wv2;
using win32::Completion;

constexpr wchar_t windowClass[] = L"FerncoveDiskSpaceAnalyzerWindow";
constexpr wchar_t windowTitle[] = L"Ferncove Disk Space Analyzer \u00b7 free";
constexpr int initialWidth = 1280, initialHeight = 820;  // at 96 dpi
constexpr int minWidth = 900, minHeight = 560;
constexpr COLORREF background = RGB(248, 250, 252);
// A runtime that has not made the web view by then is taken as broken: the fallback follows.
constexpr UINT creationTimeoutMs = 30000;
constexpr UINT_PTR creationTimer = 1;

using EnvironmentDone =
    Completion<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
               IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, ICoreWebView2Environment>;
using ControllerDone =
    Completion<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
               IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, ICoreWebView2Controller>;
using NavigationStarting = win32::EventHandler<ICoreWebView2NavigationStartingEventHandler,
                                               IID_ICoreWebView2NavigationStartingEventHandler, ICoreWebView2,
                                               ICoreWebView2NavigationStartingEventArgs>;
using NewWindowRequested = win32::EventHandler<ICoreWebView2NewWindowRequestedEventHandler,
                                               IID_ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2,
                                               ICoreWebView2NewWindowRequestedEventArgs>;

// The text of a COM-allocated string, freed.
std::string takeString(LPWSTR s) {
  if (!s) return {};
  std::string out = platform::fromWide(s);
  CoTaskMemFree(s);
  return out;
}

// The runtime's own entry: (check for a running instance, runtime kind 0 = installed Evergreen,
// user data folder, options, completion handler).
using CreateEnvironmentFn = HRESULT(STDMETHODCALLTYPE*)(bool, int, PCWSTR, IUnknown*,
                                                         ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// GetDpiForWindow exists from Windows 10 1607; older systems are treated as 96 dpi.
UINT dpiOf(HWND window) {
  using Fn = UINT(WINAPI*)(HWND);
  static const Fn get = reinterpret_cast<Fn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  UINT dpi = get ? get(window) : 0;
  return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int scaled(int px, UINT dpi) { return MulDiv(px, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI); }

template <class T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

class Window {
 public:
  Window(app::App& app, Bridge& bridge, const win32::Runtime& runtime)
      : app_(app), bridge_(bridge), runtime_(runtime) {}

  // Runs until the window is gone. An error means the web view never came up and App was not
  // started, so another way to show the page may be tried.
  Status run();

 private:
  static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  Status create();
  HRESULT environmentReady(HRESULT hr, ICoreWebView2Environment* env);
  HRESULT controllerReady(HRESULT hr, ICoreWebView2Controller* controller);
  void keepOnBridge();
  void failed(Error e);
  void fitWebView();
  void focusWebView();
  void teardown();

  app::App& app_;
  Bridge& bridge_;
  win32::Runtime runtime_;
  HWND window_ = nullptr;
  HMODULE client_ = nullptr;
  // App may call its host from its scan task until App is destroyed, after this window has gone:
  // the host therefore lives for the rest of the process.
  win32::WebViewHost* host_ = nullptr;
  win32::FileDropTarget* drop_ = nullptr;
  std::vector<HWND> dropWindows_;  // carrying drop_, revoked before they go
  ICoreWebView2Environment* env_ = nullptr;
  ICoreWebView2Controller* controller_ = nullptr;
  ICoreWebView2* webview_ = nullptr;
  bool started_ = false;
  Error error_;
  bool hasError_ = false;
};

Status Window::create() {
  HINSTANCE inst = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = inst;
  wc.hIcon = LoadIconW(inst, MAKEINTRESOURCEW(1));
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = CreateSolidBrush(background);
  wc.lpszClassName = windowClass;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return fail("cannot register the window class", static_cast<int>(GetLastError()));
  window_ = CreateWindowExW(0, windowClass, windowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                            initialWidth, initialHeight, nullptr, nullptr, inst, this);
  if (!window_) return fail("cannot create the window", static_cast<int>(GetLastError()));
  // The size in pixels for the monitor the window starts on.
  UINT dpi = dpiOf(window_);
  SetWindowPos(window_, nullptr, 0, 0, scaled(initialWidth, dpi), scaled(initialHeight, dpi),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  host_ = new win32::WebViewHost(bridge_, window_);
  drop_ = new win32::FileDropTarget(window_, [h = host_](int x, int y, std::vector<std::string> paths) {
    h->dropped(x, y, std::move(paths));
  });
  win32::takeOverDrops(window_, drop_, dropWindows_);
  return {};
}

Status Window::run() {
  if (auto made = create(); !made) return made;
  auto folder = win32::localDataFolder(L"WebView2");
  client_ = !folder ? nullptr : LoadLibraryExW(runtime_.dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  auto createEnv = client_ ? reinterpret_cast<CreateEnvironmentFn>(reinterpret_cast<void*>(
                                 GetProcAddress(client_, "CreateWebViewEnvironmentWithOptionsInternal")))
                           : nullptr;
  if (!folder) {
    failed(folder.error());
  } else if (!createEnv) {
    failed(Error("cannot load the WebView2 runtime", static_cast<int>(GetLastError())));
  } else {
    auto* done = new EnvironmentDone([this](HRESULT hr, ICoreWebView2Environment* env) {
      return environmentReady(hr, env);
    });
    HRESULT hr = createEnv(true, 0, folder->c_str(), nullptr, done);
    done->Release();
    if (FAILED(hr)) failed(Error("cannot start the WebView2 runtime", static_cast<int>(hr)));
  }
  if (!hasError_) SetTimer(window_, creationTimer, creationTimeoutMs, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (started_) {
    app_.shutdown();
    return {};
  }
  return std::unexpected(hasError_ ? error_ : Error("the window closed before the page loaded"));
}

void Window::failed(Error e) {
  if (!hasError_) {
    error_ = std::move(e);
    hasError_ = true;
  }
  if (window_) DestroyWindow(window_);
}

HRESULT Window::environmentReady(HRESULT hr, ICoreWebView2Environment* env) {
  if (!window_) return S_OK;
  if (FAILED(hr) || !env) {
    failed(Error("cannot create the WebView2 environment", static_cast<int>(hr)));
    return S_OK;
  }
  env_ = env;
  env_->AddRef();
  auto* done = new ControllerDone([this](HRESULT chr, ICoreWebView2Controller* c) { return controllerReady(chr, c); });
  hr = env_->CreateCoreWebView2Controller(window_, done);
  done->Release();
  if (FAILED(hr)) failed(Error("cannot create the web view", static_cast<int>(hr)));
  return S_OK;
}

HRESULT Window::controllerReady(HRESULT hr, ICoreWebView2Controller* controller) {
  if (!window_) return S_OK;
  if (FAILED(hr) || !controller) {
    failed(Error("cannot create the web view", static_cast<int>(hr)));
    return S_OK;
  }
  controller_ = controller;
  controller_->AddRef();
  if (FAILED(controller_->get_CoreWebView2(&webview_)) || !webview_) {
    failed(Error("the web view has no page"));
    return S_OK;
  }
  ICoreWebView2Controller2* c2 = nullptr;
  if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller2, reinterpret_cast<void**>(&c2))) && c2) {
    c2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, GetRValue(background), GetGValue(background),
                                                      GetBValue(background)});
    release(c2);
  }
  // Drops belong to the window (App receives the paths); the web view would only navigate to them.
  ICoreWebView2Controller4* c4 = nullptr;
  if (SUCCEEDED(controller_->QueryInterface(IID_ICoreWebView2Controller4, reinterpret_cast<void**>(&c4))) && c4) {
    c4->put_AllowExternalDrop(FALSE);
    release(c4);
  }
  ICoreWebView2Settings* settings = nullptr;
  if (SUCCEEDED(webview_->get_Settings(&settings)) && settings) {
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreHostObjectsAllowed(FALSE);  // the page talks to the program over HTTP only
    settings->put_IsWebMessageEnabled(FALSE);
#ifdef NDEBUG
    settings->put_AreDevToolsEnabled(FALSE);
#endif
    release(settings);
  }
  // The web view's windows registered their own drop targets: ours replaces them.
  win32::takeOverDrops(window_, drop_, dropWindows_);
  keepOnBridge();
  fitWebView();
  KillTimer(window_, creationTimer);
  app_.startup(*host_);
  bridge_.serve();
  started_ = true;
  ShowWindow(window_, SW_SHOWDEFAULT);
  UpdateWindow(window_);
  hr = webview_->Navigate(platform::toWide(bridge_.url()).c_str());
  if (FAILED(hr)) {
    // App is started: the window stays, showing its background, until the user closes it.
    return S_OK;
  }
  focusWebView();
  return S_OK;
}

// The web view shows the bridge's pages only: any other address opens in the browser (web
// addresses) or nowhere, and the page opens no windows of its own.
void Window::keepOnBridge() {
  const std::string own = "http://127.0.0.1:" + std::to_string(bridge_.port()) + "/";
  EventRegistrationToken token{};
  auto* nav = new NavigationStarting([this, own](ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    std::string target = SUCCEEDED(args->get_Uri(&uri)) ? takeString(uri) : std::string();
    if (target.starts_with(own)) return;
    args->put_Cancel(TRUE);
    if (host_) host_->openURL(target);  // web addresses only
  });
  webview_->add_NavigationStarting(nav, &token);
  nav->Release();
  auto* popup = new NewWindowRequested([this](ICoreWebView2NewWindowRequestedEventArgs* args) {
    args->put_Handled(TRUE);
    LPWSTR uri = nullptr;
    if (SUCCEEDED(args->get_Uri(&uri)) && host_) host_->openURL(takeString(uri));
  });
  webview_->add_NewWindowRequested(popup, &token);
  popup->Release();
}

void Window::fitWebView() {
  if (!controller_) return;
  RECT r{};
  GetClientRect(window_, &r);
  controller_->put_Bounds(r);
}

void Window::focusWebView() {
  if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

void Window::teardown() {
  if (host_) host_->queue().close();
  for (HWND w : dropWindows_)
    if (IsWindow(w)) RevokeDragDrop(w);
  dropWindows_.clear();
  if (controller_) controller_->Close();
  release(webview_);
  release(controller_);
  release(env_);
  if (drop_) {
    drop_->Release();
    drop_ = nullptr;
  }
  window_ = nullptr;
  PostQuitMessage(0);
}

LRESULT CALLBACK Window::proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* self = static_cast<Window*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<Window*>(GetWindowLongPtrW(w, GWLP_USERDATA));
  if (!self || !self->window_) {
    if (self && msg == WM_DESTROY) self->teardown();
    return DefWindowProcW(w, msg, wp, lp);
  }
  return self->handle(msg, wp, lp);
}

LRESULT Window::handle(UINT msg, WPARAM wp, LPARAM lp) {
  HWND w = window_;
  switch (msg) {
    case win32::uiTaskMessage:
      if (host_) host_->queue().drain();
      return 0;
    case WM_SIZE:
      if (controller_) {
        controller_->put_IsVisible(wp != SIZE_MINIMIZED);
        if (wp != SIZE_MINIMIZED) fitWebView();
      }
      return 0;
    case WM_MOVE:
    case WM_MOVING:
      if (controller_) controller_->NotifyParentWindowPositionChanged();
      break;
    case WM_SETFOCUS:
      focusWebView();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wp) != WA_INACTIVE) focusWebView();
      break;
    case WM_GETMINMAXINFO: {
      UINT dpi = dpiOf(w);
      auto* info = reinterpret_cast<MINMAXINFO*>(lp);
      info->ptMinTrackSize.x = scaled(minWidth, dpi);
      info->ptMinTrackSize.y = scaled(minHeight, dpi);
      return 0;
    }
    case WM_DPICHANGED: {
      const RECT* r = reinterpret_cast<const RECT*>(lp);
      SetWindowPos(w, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_TIMER:
      if (wp == creationTimer) {
        KillTimer(w, creationTimer);
        if (!started_) failed(Error("the WebView2 runtime did not make the web view within 30 seconds"));
        return 0;
      }
      break;
    case WM_DESTROY:
      teardown();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(w, msg, wp, lp);
}

}  // namespace

Status runWebViewWindow(app::App& app, Bridge& bridge) {
  // The web view and the system dialogs want a single-threaded apartment; drops want OLE.
  HRESULT ole = OleInitialize(nullptr);
  Error why;
  if (auto runtime = win32::findRuntime()) {
    Window window(app, bridge, *runtime);
    auto shown = window.run();
    if (shown) {
      if (SUCCEEDED(ole)) OleUninitialize();
      return {};
    }
    why = shown.error();
  } else {
    why = runtime.error();
  }
  Status edge = win32::runInEdge(app, bridge, why);
  if (SUCCEEDED(ole)) OleUninitialize();
  return edge;
}

}  // namespace fdsa::host
