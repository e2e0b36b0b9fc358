/*
 * Computes where the timer window goes and how its rows are laid out. PlaceWindow uses a stored
 * bottom-right corner when it overlaps the available area, otherwise that area's bottom-right
 * corner, and then clamps the result into the area. LayoutOf picks a layout kind from two flags,
 * and PlanLayout turns that kind into row positions, button visibility and total height.
 */
#include "timer/window_geometry.h"

#include <algorithm>

namespace timer {

namespace {

// The comparisons are strict, so boxes that only share an edge do not overlap.
bool Overlaps(const Box& area, const Box& window) {
    return window.x < area.Right() && area.x < window.Right() && window.y < area.Bottom() && area.y < window.Bottom();
}

}  // namespace

Box ClampInto(const Box& area, Box window) {
    // The max runs last, so a window wider than the area aligns to its left edge. Example: area
    // x=0, width 100, window width 30 at x=90 gives x=70.
    window.x = std::max(std::min(window.x, area.Right() - window.width), area.x);
    window.y = std::max(std::min(window.y, area.Bottom() - window.height), area.y);
    return window;
}

Box PlaceWindow(const Box& available, int width, int height, int rightPos, int bottomPos) {
    Box window{available.Right() - width, available.Bottom() - height, width, height};
    // Both values at -1 means no stored corner.
    if (rightPos != -1 || bottomPos != -1) {
        const Box stored{rightPos - width, bottomPos - height, width, height};
        if (Overlaps(available, stored))
            window = stored;
    }
    return ClampInto(available, window);
}

LayoutKind LayoutOf(bool compact, bool hideClients) {
    if (compact)
        return LayoutKind::Compact;
    return hideClients ? LayoutKind::NoClient : LayoutKind::Full;
}

LayoutPlan PlanLayout(const LayoutMeasures& m, LayoutKind kind) {
    LayoutPlan plan;
    switch (kind) {
    case LayoutKind::Compact:
        plan.clientRow = plan.middleGroup = false;
        plan.hideClientButton = plan.showClientButton = plan.collapseButton = false;
        plan.expandButton = true;
        plan.middleTop = m.projectTop;
        plan.infoTop = m.clientTop;
        // The info row moves up to clientTop, so the height shrinks by infoTop - clientTop.
        plan.height = m.fullHeight + m.clientTop - m.infoTop;
        break;
    case LayoutKind::NoClient: {
        // This is the height of the hidden client row, which is removed from everything below it.
        const int row = m.projectTop - m.clientTop;
        plan.clientRow = false;
        plan.hideClientButton = false;
        plan.showClientButton = true;
        plan.middleTop = m.clientTop;
        plan.infoTop = m.infoTop - row;
        plan.height = m.fullHeight - row;
        break;
    }
    case LayoutKind::Full:
        plan.middleTop = m.projectTop;
        plan.infoTop = m.infoTop;
        plan.height = m.fullHeight;
        break;
    }
    return plan;
}

Box ResizeKeepingBottom(const Box& window, int newHeight) {
    // The bottom edge stays fixed and the top edge moves.
    return {window.x, window.Bottom() - newHeight, window.width, newHeight};
}

}  // namespace timer
