// A callable handed down a call and not kept: the address of the caller's
// callable and one small thunk per callable type. std::function copies the
// callable into storage of its own and brings a manager per type, which the
// stub pays for at every callback; keep std::function where a callable is
// stored beyond the call.
//
// The callable must outlive every call through the reference: pass a lambda
// straight as the argument, or name it first when the reference is kept in a
// variable.
#pragma once

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

template <typename Signature>
class FunctionRef;

template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
public:
    // Empty: operator bool says false and no call may be made.
    FunctionRef() = default;
    FunctionRef(std::nullptr_t) {}
    FunctionRef(R (*function)(Args...)) : function_(function), call_(function != nullptr ? CallFunction : nullptr) {}

    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> &&
                                                      !std::is_function_v<std::remove_reference_t<F>> &&
                                                      std::is_invocable_r_v<R, F&, Args...>>>
    FunctionRef(F&& callable)
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
          call_(CallObject<std::remove_reference_t<F>>) {}

    explicit operator bool() const { return call_ != nullptr; }
    R operator()(Args... args) const { return call_(*this, std::forward<Args>(args)...); }

private:
    template <typename F>
    static R CallObject(const FunctionRef& self, Args... args) {
        return (*static_cast<F*>(self.object_))(std::forward<Args>(args)...);
    }
    static R CallFunction(const FunctionRef& self, Args... args) {
        return self.function_(std::forward<Args>(args)...);
    }

    union {
        void* object_ = nullptr;
        R (*function_)(Args...);
    };
    R (*call_)(const FunctionRef& self, Args... args) = nullptr;
};
