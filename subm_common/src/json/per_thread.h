#pragma once

#include <type_traits>

namespace JSON {

// The calling thread's own T, made at its first use. Null once the thread has destroyed it: a call from
// a thread-local destructor at thread exit then makes do without.
template <typename T> class PerThread {
public:
    static T* Get() noexcept(std::is_nothrow_default_constructible_v<T>) {
        if (t_gone)
            return nullptr;
        thread_local Holder holder;
        return &holder.value;
    }

private:
    struct Holder {
        ~Holder() { t_gone = true; }
        T value;
    };

    static inline thread_local bool t_gone = false;
};

} // namespace JSON
