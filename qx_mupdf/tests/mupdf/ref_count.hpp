#pragma once
// The reference count of a shared library object: the int that every such structure begins with,
// read atomically because other threads may keep and drop the object meanwhile.

namespace qx::mupdf::test_support {

inline int read_refs(const void* object)
{
    return __atomic_load_n(static_cast<const int*>(object), __ATOMIC_SEQ_CST);
}

}  // namespace qx::mupdf::test_support
