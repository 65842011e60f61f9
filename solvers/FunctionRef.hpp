#pragma once

#include <memory>
#include <type_traits>
#include <utility>

template <class Signature> class FunctionRef;

// A reference to a callable object (a lambda, a function object; not a plain function), for a call that uses it while
// it runs and keeps nothing: a pointer and a trampoline, as cheap to call as a virtual function. The object is not
// owned: it must outlive the reference. An empty reference (default-made) tests false.
template <class Result, class... Arguments> class FunctionRef<Result(Arguments...)> {
public:
    FunctionRef() = default;

    template <class Callable, class = std::enable_if_t<!std::is_same_v<std::decay_t<Callable>, FunctionRef>>>
    FunctionRef(Callable&& callable) // NOLINT(google-explicit-constructor): a lambda passes as a reference
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_(&invoke<std::remove_reference_t<Callable>>) {}

    Result operator()(Arguments... arguments) const { return call_(object_, std::forward<Arguments>(arguments)...); }
    explicit operator bool() const { return call_ != nullptr; }

private:
    template <class Callable> static Result invoke(void* object, Arguments... arguments) {
        return (*static_cast<Callable*>(object))(std::forward<Arguments>(arguments)...);
    }

    void* object_ = nullptr;
    Result (*call_)(void*, Arguments...) = nullptr;
};
