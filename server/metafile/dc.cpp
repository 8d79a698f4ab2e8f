// Device-context state: mapping, saving and restoring, clipping.
#include "metafile/dc.h"

#include <cmath>

#include "metafile/limits.h"

namespace qv::metafile {

namespace {

// update divides by the window extent, and a zero viewport extent would collapse the mapping.
bool usable(PointD e)
{
    return std::isfinite(e.x) && std::isfinite(e.y) && e.x != 0 && e.y != 0;
}

bool finitePoint(PointD p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

DeviceContext::DeviceContext(const Affine& playback, double pixelsPerMmX, double pixelsPerMmY,
                             int pictureWidth, int pictureHeight)
    : playback_(playback),
      pixelsPerMmX_(pixelsPerMmX),
      pixelsPerMmY_(pixelsPerMmY),
      width_(pictureWidth),
      height_(pictureHeight)
{
    update();
}

// World transform first, then window to viewport, then playback. Example: window origin 100,
// extent 1000, viewport origin 0, extent 500 give m11 0.5 and dx -50, so logical x 100 lands at 0.
void DeviceContext::update()
{
    const DcState& s = state_;
    Affine page;
    page.m11 = s.viewportExt.x / s.windowExt.x;
    page.m22 = s.viewportExt.y / s.windowExt.y;
    page.dx = s.viewportOrg.x - s.windowOrg.x * page.m11;
    page.dy = s.viewportOrg.y - s.windowOrg.y * page.m22;
    const Affine combined = s.world.then(page).then(playback_);
    // A non-finite result leaves the previous mapping in place.
    if (combined.isFinite())
        toPicture_ = combined;
}

void DeviceContext::save()
{
    // Saves beyond kMaxSaveDepth are dropped silently.
    if (saved_.size() < static_cast<std::size_t>(kMaxSaveDepth))
        saved_.push_back(state_);
}

void DeviceContext::restore(int relative)
{
    const int depth = static_cast<int>(saved_.size());
    int index;
    // With three saved states, -1 restores the last (index 2) and leaves two; 1 restores the first
    // and leaves none, as the chosen state and all later ones are discarded.
    if (relative < 0) {
        if (-relative > depth)
            return;
        index = depth + relative;
    } else {
        if (relative == 0 || relative > depth)
            return;
        index = relative - 1;
    }
    state_ = std::move(saved_[static_cast<std::size_t>(index)]);
    saved_.resize(static_cast<std::size_t>(index));
    update();
}

bool DeviceContext::fixedExtents() const
{
    return state_.mapMode != MapMode::Isotropic && state_.mapMode != MapMode::Anisotropic;
}

void DeviceContext::setMapMode(int mode)
{
    if (mode < 1 || mode > 8)
        return;
    DcState& s = state_;
    s.mapMode = static_cast<MapMode>(mode);
    // Window units per millimetre for the metric modes; the viewport is the
    // device's pixels, y upward.
    double unitsPerMm = 0;
    switch (s.mapMode) {
    case MapMode::Text:
        s.windowExt = {1, 1};
        s.viewportExt = {1, 1};
        break;
    case MapMode::LoMetric: unitsPerMm = 10; break;
    case MapMode::HiMetric: unitsPerMm = 100; break;
    case MapMode::LoEnglish: unitsPerMm = 100 / 25.4; break;
    case MapMode::HiEnglish: unitsPerMm = 1000 / 25.4; break;
    case MapMode::Twips: unitsPerMm = 1440 / 25.4; break;
    // Isotropic keeps the current extents with their scales made equal; anisotropic keeps them
    // unchanged.
    case MapMode::Isotropic: adjustIsotropic(); break;
    case MapMode::Anisotropic: break;
    }
    // Window units per metre against device pixels per metre, viewport y negative so y rises:
    // LoMetric puts 10000 units on pixelsPerMmX × 1000 pixels, a tenth of a millimetre per unit.
    if (unitsPerMm > 0) {
        s.windowExt = {unitsPerMm * 1000, unitsPerMm * 1000};
        s.viewportExt = {pixelsPerMmX_ * 1000, -pixelsPerMmY_ * 1000};
    }
    update();
}

// Shrinks the viewport extent on the axis with the larger scale, keeping its sign: window 100 ×
// 100 and viewport 400 × -200 give scales 4 and 2, so the viewport becomes 200 × -200.
void DeviceContext::adjustIsotropic()
{
    DcState& s = state_;
    const double scaleX = std::fabs(s.viewportExt.x / s.windowExt.x);
    const double scaleY = std::fabs(s.viewportExt.y / s.windowExt.y);
    if (scaleX > scaleY)
        s.viewportExt.x = std::copysign(std::fabs(s.windowExt.x) * scaleY, s.viewportExt.x);
    else if (scaleY > scaleX)
        s.viewportExt.y = std::copysign(std::fabs(s.windowExt.y) * scaleX, s.viewportExt.y);
}

void DeviceContext::setWindowOrg(PointD p)
{
    if (!finitePoint(p))
        return;
    state_.windowOrg = p;
    update();
}

void DeviceContext::setViewportOrg(PointD p)
{
    if (!finitePoint(p))
        return;
    state_.viewportOrg = p;
    update();
}

void DeviceContext::offsetWindowOrg(PointD d)
{
    setWindowOrg({state_.windowOrg.x + d.x, state_.windowOrg.y + d.y});
}

void DeviceContext::offsetViewportOrg(PointD d)
{
    setViewportOrg({state_.viewportOrg.x + d.x, state_.viewportOrg.y + d.y});
}

void DeviceContext::setWindowExt(PointD e)
{
    // Only the isotropic and anisotropic modes accept new extents.
    if (fixedExtents() || !usable(e))
        return;
    state_.windowExt = e;
    if (state_.mapMode == MapMode::Isotropic)
        adjustIsotropic();
    update();
}

void DeviceContext::setViewportExt(PointD e)
{
    if (fixedExtents() || !usable(e))
        return;
    state_.viewportExt = e;
    if (state_.mapMode == MapMode::Isotropic)
        adjustIsotropic();
    update();
}

void DeviceContext::scaleWindowExt(double xNum, double xDen, double yNum, double yDen)
{
    if (xDen == 0 || yDen == 0)
        return;
    // Goes through setWindowExt, so fixed modes and zero or non-finite results are rejected.
    setWindowExt({state_.windowExt.x * xNum / xDen, state_.windowExt.y * yNum / yDen});
}

void DeviceContext::scaleViewportExt(double xNum, double xDen, double yNum, double yDen)
{
    if (xDen == 0 || yDen == 0)
        return;
    setViewportExt({state_.viewportExt.x * xNum / xDen, state_.viewportExt.y * yNum / yDen});
}

void DeviceContext::setWorldTransform(const Affine& world)
{
    // Non-finite or singular transforms are ignored.
    if (!world.isFinite() || world.determinant() == 0)
        return;
    state_.world = world;
    update();
}

void DeviceContext::modifyWorldTransform(const Affine& xform, int mode)
{
    switch (mode) {
    case 1: setWorldTransform(Affine{}); break;
    // a.then(b) applies a first, as update shows: mode 2 puts xform before the current world
    // transform, mode 3 after it.
    case 2: setWorldTransform(xform.then(state_.world)); break;
    case 3: setWorldTransform(state_.world.then(xform)); break;
    case 4: setWorldTransform(xform); break;
    default: break;
    }
}

void DeviceContext::combineClip(const Region& region, RegionOp op)
{
    // Without a clip the region is combined with the whole picture. A new shared region replaces
    // the old, so saved states keep theirs.
    const Region current = state_.clip ? *state_.clip : Region::rectangle(0, 0, width_, height_);
    state_.clip = std::make_shared<const Region>(current.combined(region, op));
}

void DeviceContext::resetClip()
{
    state_.clip.reset();
}

void DeviceContext::offsetClip(int dx, int dy)
{
    if (state_.clip)
        state_.clip = std::make_shared<const Region>(state_.clip->translated(dx, dy));
}

void DeviceContext::setMetaRegion()
{
    // The current effective clip becomes the meta region and the clip starts over.
    state_.metaClip = effectiveClip();
    state_.clip.reset();
}

std::shared_ptr<const Region> DeviceContext::effectiveClip() const
{
    if (!state_.metaClip)
        return state_.clip;
    if (!state_.clip)
        return state_.metaClip;
    // The regions are const and replaced rather than changed, so the same two pointers mean the
    // cached combination still holds.
    if (combinedKeyClip_ != state_.clip || combinedKeyMeta_ != state_.metaClip) {
        combinedKeyClip_ = state_.clip;
        combinedKeyMeta_ = state_.metaClip;
        combined_ = std::make_shared<const Region>(state_.metaClip->combined(*state_.clip, RegionOp::And));
    }
    return combined_;
}

}  // namespace qv::metafile
