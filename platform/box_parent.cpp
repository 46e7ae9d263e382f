#include "platform/box_parent.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

SDL_Window* box_parent_for(SDL_Window* owner)
{
    if (!owner)
        return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(owner, &info) || info.subsystem != SDL_SYSWM_X11)
        return owner;
    Display* display = info.info.x11.display;
    Window root = 0, holder = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, info.info.x11.window, &root, &holder, &children, &count))
        return owner;
    if (children)
        XFree(children);
    XWindowAttributes place;
    if (holder != root || !XGetWindowAttributes(display, info.info.x11.window, &place))
        return owner;  // framed by a window manager: SDL's sums hold
    // SDL takes the stand-in's size, and its place (the screen's corner)
    // once in each sum instead of the window's twice.
    const int width = place.width + 2 * place.x;
    const int height = place.height + 3 * place.y;
    if (width < 1 || height < 1)
        return owner;  // a window partly off the screen's top or left edge
    SDL_Window* stand_in = SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    return stand_in ? stand_in : owner;
}

void box_parent_done(SDL_Window* parent, SDL_Window* owner)
{
    if (parent && parent != owner)
        SDL_DestroyWindow(parent);
}
