// The WebView2 declarations called through for real: an object whose table holds numbered
// functions shows which slot each C++ call reaches, and that must be the published one.
#include <gtest/gtest.h>

#include <array>

#include "host/win32/webview2.h"
#include "host/win32/webview2_slots.h"

namespace fdsa::host::wv2 {
namespace {

// Set by whichever mark<N> ran last; -1 means no slot was reached.
int lastSlot = -1;

// x64 has one calling convention and the caller removes the arguments, so a function that
// reads none of them can stand in for any slot.
template <int N>
HRESULT STDMETHODCALLTYPE mark() {
  lastSlot = N;
  return S_OK;
}

// Entry i points at mark<i>, so calling through slot i records i.
template <int... N>
constexpr std::array<void*, sizeof...(N)> table(std::integer_sequence<int, N...>) {
  return {reinterpret_cast<void*>(&mark<N>)...};
}

// Laid out like a COM object, whose first word points at its function table.
struct Probe {
  const void* const* vtable;
};

template <class I>
I* probe() {
  static const auto slots = table(std::make_integer_sequence<int, 64>());
  static Probe p{slots.data()};
  return reinterpret_cast<I*>(&p);
}

// Resets the mark, makes the call and returns the slot it reached, or -1.
template <class F>
int slotOf(F call) {
  lastSlot = -1;
  call();
  return lastSlot;
}

// Each case pairs the slot that a real C++ call reaches with the number in slots::published.
// Release is slot 2, after QueryInterface and AddRef in IUnknown's order.
TEST(WebView2Slots, EveryCalledMethodReachesItsPublishedSlot) {
  namespace pub = slots::published;
  auto* env = probe<ICoreWebView2Environment>();
  auto* c = probe<ICoreWebView2Controller4>();
  auto* wv = probe<ICoreWebView2>();
  auto* s = probe<ICoreWebView2Settings>();
  auto* envDone = probe<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>();
  auto* ctlDone = probe<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>();
  RECT r{};
  struct Case {
    const char* name;
    int got;
    size_t want;
  } cases[] = {
      {"IUnknown::Release", slotOf([&] { c->Release(); }), 2},
      {"EnvironmentCompleted::Invoke", slotOf([&] { envDone->Invoke(S_OK, nullptr); }), pub::EnvironmentCompleted_Invoke},
      {"ControllerCompleted::Invoke", slotOf([&] { ctlDone->Invoke(S_OK, nullptr); }), pub::ControllerCompleted_Invoke},
      {"Environment::CreateCoreWebView2Controller",
       slotOf([&] { env->CreateCoreWebView2Controller(nullptr, nullptr); }), pub::Environment_CreateCoreWebView2Controller},
      {"Controller::put_IsVisible", slotOf([&] { c->put_IsVisible(TRUE); }), pub::Controller_put_IsVisible},
      {"Controller::put_Bounds", slotOf([&] { c->put_Bounds(r); }), pub::Controller_put_Bounds},
      {"Controller::MoveFocus", slotOf([&] { c->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC); }),
       pub::Controller_MoveFocus},
      {"Controller::NotifyParentWindowPositionChanged", slotOf([&] { c->NotifyParentWindowPositionChanged(); }),
       pub::Controller_NotifyParentWindowPositionChanged},
      {"Controller::Close", slotOf([&] { c->Close(); }), pub::Controller_Close},
      {"Controller::get_CoreWebView2", slotOf([&] { c->get_CoreWebView2(nullptr); }), pub::Controller_get_CoreWebView2},
      {"Controller2::put_DefaultBackgroundColor",
       slotOf([&] { c->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{}); }), pub::Controller2_put_DefaultBackgroundColor},
      {"Controller4::put_AllowExternalDrop", slotOf([&] { c->put_AllowExternalDrop(FALSE); }),
       pub::Controller4_put_AllowExternalDrop},
      {"WebView::get_Settings", slotOf([&] { wv->get_Settings(nullptr); }), pub::WebView_get_Settings},
      {"WebView::Navigate", slotOf([&] { wv->Navigate(L""); }), pub::WebView_Navigate},
      {"WebView::remove_WindowCloseRequested", slotOf([&] { wv->remove_WindowCloseRequested({}); }),
       pub::WebView_remove_WindowCloseRequested},
      {"Settings::put_IsWebMessageEnabled", slotOf([&] { s->put_IsWebMessageEnabled(FALSE); }),
       pub::Settings_put_IsWebMessageEnabled},
      {"Settings::put_IsStatusBarEnabled", slotOf([&] { s->put_IsStatusBarEnabled(FALSE); }),
       pub::Settings_put_IsStatusBarEnabled},
      {"Settings::put_AreDevToolsEnabled", slotOf([&] { s->put_AreDevToolsEnabled(FALSE); }),
       pub::Settings_put_AreDevToolsEnabled},
      {"Settings::put_AreHostObjectsAllowed", slotOf([&] { s->put_AreHostObjectsAllowed(FALSE); }),
       pub::Settings_put_AreHostObjectsAllowed},
  };
  // `want` is a size_t and is cast to compare with the int slot.
  for (const Case& k : cases) EXPECT_EQ(k.got, static_cast<int>(k.want)) << k.name;
}

}  // namespace
}  // namespace fdsa::host::wv2
