// The device context of metafile playback: drawing attributes, selected
// objects, the mapping from logical coordinates to picture pixels (map mode,
// window and viewport, world transform), the clip region, the path being
// built, and the stack of saved states.
#pragma once

#include <memory>
#include <vector>

#include "metafile/geometry.h"
#include "metafile/objects.h"
#include "metafile/region.h"
#include "metafile/scan.h"
#include "base/color.h"

namespace qv::metafile {

enum class MapMode { Text = 1, LoMetric, HiMetric, LoEnglish, HiEnglish, Twips, Isotropic, Anisotropic };

// A path figure in picture pixels, flattened.
struct Figure {
    std::vector<PointD> points;
    bool closed = false;
};

struct DcState {
    ObjectRef pen = defaultPen();
    ObjectRef brush = defaultBrush();
    ObjectRef font = defaultFont();
    ObjectRef palette = defaultPalette();

    Color textColor = kBlack;
    Color backgroundColor = kWhite;
    bool opaqueBackground = true;
    FillRule fillRule = FillRule::Alternate;
    int rop2 = 13;  // copy pen
    unsigned textAlign = 0;
    int charExtra = 0;  // logical units between characters
    // Justification: logical units spread over the break characters (spaces)
    // of each text without its own advances.
    int breakExtra = 0;
    int breakCount = 0;
    bool clockwiseArcs = false;
    double miterLimit = 10;
    PointD position;     // logical
    PointD brushOrigin;  // picture pixels

    MapMode mapMode = MapMode::Text;
    PointD windowOrg{0, 0}, windowExt{1, 1};
    PointD viewportOrg{0, 0}, viewportExt{1, 1};
    Affine world;

    // Picture pixels; null: no clipping beyond the picture.
    std::shared_ptr<const Region> clip;
    std::shared_ptr<const Region> metaClip;

    bool buildingPath = false;
    std::vector<Figure> path;    // the path being built or the last one ended
    bool pathWidened = false;    // the path is the pieces of a stroke
    std::size_t pathPoints = 0;  // points added to the path
};

class DeviceContext {
public:
    // playback maps the metafile's device space onto the picture; the
    // device's pixels per millimetre fix the metric map modes.
    DeviceContext(const Affine& playback, double pixelsPerMmX, double pixelsPerMmY, int pictureWidth,
                  int pictureHeight);

    DcState& state() { return state_; }
    const DcState& state() const { return state_; }

    // Logical coordinates to picture pixels.
    const Affine& toPicture() const { return toPicture_; }
    // Device coordinates of the metafile to picture pixels.
    const Affine& playback() const { return playback_; }
    PointD map(PointD logical) const { return toPicture_.apply(logical); }

    void save();
    // relative < 0: that many states back; > 0: the state saved as number
    // relative (1 the first). Out of range: nothing happens.
    void restore(int relative);

    void setMapMode(int mode);
    void setWindowOrg(PointD p);
    void setWindowExt(PointD e);
    void setViewportOrg(PointD p);
    void setViewportExt(PointD e);
    void offsetWindowOrg(PointD d);
    void offsetViewportOrg(PointD d);
    void scaleWindowExt(double xNum, double xDen, double yNum, double yDen);
    void scaleViewportExt(double xNum, double xDen, double yNum, double yDen);
    void setWorldTransform(const Affine& world);
    // mode 1 identity, 2 left-multiply, 3 right-multiply, 4 set.
    void modifyWorldTransform(const Affine& xform, int mode);

    // Clipping, with regions in picture pixels.
    void combineClip(const Region& region, RegionOp op);
    void resetClip();
    void offsetClip(int dx, int dy);
    void setMetaRegion();
    // The region drawing is limited to, or null for the whole picture.
    std::shared_ptr<const Region> effectiveClip() const;

private:
    void update();
    void adjustIsotropic();
    bool fixedExtents() const;

    Affine playback_;
    double pixelsPerMmX_, pixelsPerMmY_;
    int width_, height_;
    DcState state_;
    std::vector<DcState> saved_;
    Affine toPicture_;
    // The last meta and clip regions combined, and what they were made of.
    mutable std::shared_ptr<const Region> combinedKeyClip_, combinedKeyMeta_, combined_;
};

}  // namespace qv::metafile
