#pragma once
// WebView2 callbacks backed by functions: completion handlers (Invoke(HRESULT, T*)) and event
// handlers (Invoke(sender, args)).
#include <windows.h>

#include <functional>

namespace fdsa::host::win32 {

// IUnknown for an object of one interface, deleted at its last Release. `Self` is the class
// deriving from it: no virtual destructor may add a slot to the interface's table.
template <class Self, class Interface, const IID& Iid>
class ComObject : public Interface {
 public:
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
    if (n == 0) delete static_cast<Self*>(this);
    return static_cast<ULONG>(n);
  }

 private:
  LONG refs_ = 1;
};

template <class Interface, const IID& Iid, class Result>
class Completion final : public ComObject<Completion<Interface, Iid, Result>, Interface, Iid> {
 public:
  using Fn = std::function<HRESULT(HRESULT, Result*)>;
  explicit Completion(Fn fn) : fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, Result* result) override {
    return fn_ ? fn_(errorCode, result) : S_OK;
  }

 private:
  friend class ComObject<Completion, Interface, Iid>;
  ~Completion() = default;
  Fn fn_;
};

template <class Interface, const IID& Iid, class Sender, class Args>
class EventHandler final : public ComObject<EventHandler<Interface, Iid, Sender, Args>, Interface, Iid> {
 public:
  using Fn = std::function<void(Args*)>;
  explicit EventHandler(Fn fn) : fn_(std::move(fn)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Sender*, Args* args) override {
    if (fn_ && args) fn_(args);
    return S_OK;
  }

 private:
  friend class ComObject<EventHandler, Interface, Iid>;
  ~EventHandler() = default;
  Fn fn_;
};

}  // namespace fdsa::host::win32
