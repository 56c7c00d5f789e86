// A program that runs until it is ended: in the installer's run it is a game folder's program
// that is still running when an upgrade starts.

#include <windows.h>

int wmain() {
    ::Sleep(INFINITE);
    return 0;
}
