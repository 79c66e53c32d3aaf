#pragma once

// Forced into every source of the web build: Debian's emscripten carries a
// C++ library without std::make_unique_for_overwrite, which the tree uses
// for buffers it fills itself. Elsewhere this header adds nothing.

#include <cstddef>
#include <memory>
#include <type_traits>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std { // NOLINT(cert-dcl58-cpp): the standard's own name, where it is missing
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t count) {
    return unique_ptr<T>(new remove_extent_t<T>[count]);
}
template <class T>
requires(!is_array_v<T>) unique_ptr<T> make_unique_for_overwrite() {
    return unique_ptr<T>(new T);
}
} // namespace std
#endif
