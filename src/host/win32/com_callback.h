#pragma once
// A WebView2 completion handler (Invoke(HRESULT, T*)) backed by a function.
#include <windows.h>

#include <functional>

namespace fdsa::host::win32 {

template <class Interface, const IID& Iid, class Result>
class Completion final : public Interface {
 public:
  using Fn = std::function<HRESULT(HRESULT, Result*)>;
  explicit Completion(Fn fn) : fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, Result* result) override {
    return fn_ ? fn_(errorCode, result) : S_OK;
  }

 private:
  ~Completion() = default;
  LONG refs_ = 1;
  Fn fn_;
};

// A WebView2 event handler (Invoke(ICoreWebView2* sender, Args*)) backed by a function.
template <class Interface, const IID& Iid, class Sender, class Args>
class EventHandler final : public Interface {
 public:
  using Fn = std::function<void(Args*)>;
  explicit EventHandler(Fn fn) : fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, Iid)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    LONG n = InterlockedDecrement(&refs_);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  HRESULT STDMETHODCALLTYPE Invoke(Sender*, Args* args) override {
    if (fn_ && args) fn_(args);
    return S_OK;
  }

 private:
  ~EventHandler() = default;
  LONG refs_ = 1;
  Fn fn_;
};

}  // namespace fdsa::host::win32
