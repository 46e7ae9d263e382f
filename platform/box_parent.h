// The window SDL's message box is placed over. SDL centres a box across its
// parent and a third of the way down on X11, from the parent's position in
// the window that holds it plus its position on the screen: under a window
// manager the first is the frame's small offset, but without one it is the
// position on the screen again, and the box lands twice as far from the
// screen's corner as the window, off its lower-right edge.
#pragma once

struct SDL_Window;

// The parent to hand SDL for a box over `owner`: `owner` itself, or where no
// window manager holds it, a hidden stand-in at the screen's corner whose
// size makes SDL's sums come out at the place they give under a window
// manager (`owner` without a window manager's frame). NULL for NULL.
SDL_Window* box_parent_for(SDL_Window* owner);
// Ends the stand-in once the box is closed; nothing for `owner` itself.
void box_parent_done(SDL_Window* parent, SDL_Window* owner);
