// Preloaded into the sanitizer build's test runs (LD_PRELOAD): makes
// dlclose keep every library loaded until the process ends.
//
// LeakSanitizer looks for leaks at exit, after SDL_Quit has unloaded the GL
// driver. Blocks that only the driver's own globals pointed to then look
// lost, and their allocation stacks end in an unmapped module that no
// suppression can name. With the driver still loaded they are what they
// are: memory the driver holds until the process ends.
extern "C" int dlclose(void* /*handle*/) { return 0; }
