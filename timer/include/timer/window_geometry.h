#pragma once
// Where a timer window goes on the screen and how its three layouts are laid out, without
// widgets. All values are pixels.

namespace timer {

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int Right() const { return x + width; }    // exclusive
    int Bottom() const { return y + height; }  // exclusive
    bool operator==(const Box&) const = default;
};

// The window's place at creation. `rightPos`/`bottomPos` are the right and bottom edges stored
// when a window last moved or closed (-1: none). A stored place that lies at least partly inside
// the available area is used (a window the user pushed half off the screen comes back at its
// edge); otherwise, and with nothing stored, the window goes to the bottom right corner of the
// available area (which lies above a panel at the bottom of the screen). The whole window is
// then clamped into the available area.
Box PlaceWindow(const Box& available, int width, int height, int rightPos, int bottomPos);

// Moves a window box into the area, the top-left corner winning when the box is larger.
Box ClampInto(const Box& area, Box window);

// The window's layout measures, taken once from the full layout: the tops of the client list,
// the project list and the info line, and the full height of the window.
struct LayoutMeasures {
    int clientTop = 0;
    int projectTop = 0;
    int infoTop = 0;
    int fullHeight = 0;
};

enum class LayoutKind { Full, NoClient, Compact };

LayoutKind LayoutOf(bool compact, bool hideClients);

// Which controls a layout shows and where its groups go: the middle group (project, task and
// notes rows) and the bottom group (info line, clock and buttons) are placed by their tops.
struct LayoutPlan {
    bool clientRow = true;       // client label and list
    bool middleGroup = true;     // project, task, notes
    bool hideClientButton = true;
    bool showClientButton = false;
    bool collapseButton = true;
    bool expandButton = false;
    int middleTop = 0;  // top of the project row
    int infoTop = 0;    // top of the info line
    int height = 0;     // the window's height
};

LayoutPlan PlanLayout(const LayoutMeasures& measures, LayoutKind kind);

// A window that changes height keeps its bottom edge: the new box.
Box ResizeKeepingBottom(const Box& window, int newHeight);

}  // namespace timer
