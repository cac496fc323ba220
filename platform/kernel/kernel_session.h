#pragma once
// KERNEL's part of a whole session's reset: every piece of KERNEL's state back to what a fresh
// process has, so that a session after it numbers and places everything as the first did.
namespace lv::kernel {

// Unloads every module and numbers the next one as the first (reset_module_table), forgets
// every resource handle, procedure instance and the session's end, empties the local heap and
// global memory (their fault controls and limit too) and puts the Windows directory back to
// "C:\WINDOWS". Kept: the native bindings and the disk prompt, which the layers over KERNEL
// install once for the process, and the handle table, whose kinds USER and GDI free in their
// own reset. WIN.INI itself is read from the disk at every call, so nothing of it is kept.
void reset_kernel();

}  // namespace lv::kernel
