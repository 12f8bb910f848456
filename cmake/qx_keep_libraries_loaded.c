/* Linked into the executables of a build with LeakSanitizer (QX_SANITIZE with address or leak).
 * The leak check runs at exit, after the Vulkan loader has unloaded its drivers and layers with
 * dlclose; their leaks would then come from an unknown module that no suppression can name. This
 * definition takes the place of the C library's for every library of the process, so a library,
 * once loaded, stays loaded, and scripts/lsan-suppressions.txt can name it. */
int dlclose(void* handle)
{
    (void)handle;
    return 0;
}
