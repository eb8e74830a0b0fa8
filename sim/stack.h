#pragma once

// The frame loop keeps the cell grid, 1.2 MB, in its own frame on the main
// thread's stack. Linux grows that stack on demand up to its soft limit
// (RLIMIT_STACK, `ulimit -s`); past it the loop would die by SIGSEGV, with no
// word, as it starts. So main calls this first: where the soft limit is too
// low for the loop, it raises it, up to the hard limit; where even the hard
// limit is too low, it ends the start as a failed start ends, with one line
// "Error in EnsureStack : ..." on standard output and status 1, before any
// window is made.
//
// On Windows the stack is reserved when the program is linked, and in the
// browser when the page is built (QUORVEL3_STACK); there it does nothing.
void EnsureStack();
