#include "ui/background_scatter_series.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QTransform>
#include <atomic>
#include <optional>
#include <thread>
#include <utility>

namespace solar {
namespace {

/// What a picture of the scatters depends on: the pixels under them and everything the
/// painter and the style do with each scatter.
struct Scene {
  QImage under;
  QVector<QPointF> scatters;
  QTransform transform;
  QPainter::RenderHints hints;
  bool antialiased = false;
  QCPPainter::PainterModes modes;
  QCPScatterStyle style;
  QPen pen;

  bool operator==(const Scene& other) const {
    return under == other.under && scatters == other.scatters && transform == other.transform &&
           hints == other.hints && antialiased == other.antialiased && modes == other.modes &&
           pen == other.pen && style.shape() == other.style.shape() &&
           style.size() == other.style.size() && style.pen() == other.style.pen() &&
           style.brush() == other.style.brush() &&
           style.isPenDefined() == other.style.isPenDefined() &&
           style.shape() != QCPScatterStyle::ssPixmap && style.shape() != QCPScatterStyle::ssCustom;
  }
};

/// The pixels the painter draws on as they are now; none for a device without pixels of
/// its own.
std::optional<QImage> PixelsUnder(const QPainter& painter) {
  const QPaintDevice* device = painter.device();
  if (device == nullptr) return std::nullopt;
  if (device->devType() == QInternal::Pixmap) {
    return static_cast<const QPixmap*>(device)->toImage();
  }
  if (device->devType() == QInternal::Image) return static_cast<const QImage*>(device)->copy();
  return std::nullopt;
}

/// Every scatter over the pixels under them, as QCPGraph::drawScatterPlot draws them on the
/// painter the scene was taken from, but unclipped: the picture is taken within that
/// painter's clipping, whose place in pixels a copy could only approximate. None when
/// cancelled.
std::optional<QImage> DrawScene(const Scene& scene, const std::atomic<bool>& cancelled) {
  QImage picture = scene.under;
  picture.detach();
  QCPPainter painter(&picture);
  painter.setModes(scene.modes);
  // QCPPainter shifts by half a pixel as antialiasing is switched on: the transformation
  // taken from the plot's painter holds that shift already, and is set after it.
  painter.setAntialiasing(scene.antialiased);
  painter.setRenderHints(painter.renderHints(), false);
  painter.setRenderHints(scene.hints);
  painter.setWorldTransform(scene.transform);
  scene.style.applyTo(&painter, scene.pen);
  qsizetype drawn = 0;
  for (const QPointF& scatter : scene.scatters) {
    if (++drawn % 4096 == 0 && cancelled.load(std::memory_order_relaxed)) return std::nullopt;
    scene.style.drawShape(&painter, scatter.x(), scatter.y());
  }
  painter.end();
  return picture;
}

}  // namespace

struct BackgroundScatterSeries::Shared {
  // On the window's thread only.
  BackgroundScatterSeries* series = nullptr;
  std::optional<Scene> ready;  ///< the scene of `picture`
  QImage picture;
  std::optional<Scene> pending;  ///< the scene being drawn
  std::shared_ptr<std::atomic<bool>> cancel;
  bool drawn = true;
};

BackgroundScatterSeries::BackgroundScatterSeries(QCPAxis* keyAxis, QCPAxis* valueAxis)
    : QCPGraph(keyAxis, valueAxis), shared_(std::make_shared<Shared>()) {
  shared_->series = this;
}

BackgroundScatterSeries::~BackgroundScatterSeries() {
  shared_->series = nullptr;
  if (shared_->cancel) shared_->cancel->store(true);
}

bool BackgroundScatterSeries::Drawn() const {
  return shared_->drawn;
}

void BackgroundScatterSeries::drawScatterPlot(QCPPainter* painter, const QVector<QPointF>& scatters,
                                              const QCPScatterStyle& style) const {
  std::optional<QImage> under;
  if (scatters.size() > kDrawnAtOnce && !painter->modes().testFlag(QCPPainter::pmVectorized)) {
    under = PixelsUnder(*painter);
  }
  if (!under) {
    shared_->drawn = true;
    QCPGraph::drawScatterPlot(painter, scatters, style);
    return;
  }
  // The state QCPGraph::drawScatterPlot draws the scatters with.
  applyScattersAntialiasingHint(painter);
  Scene scene{*under,
              scatters,
              painter->worldTransform(),
              painter->renderHints(),
              painter->antialiasing(),
              painter->modes(),
              style,
              mPen};
  Shared& shared = *shared_;
  if (shared.ready && *shared.ready == scene) {
    // The picture holds the pixels under the scatters as well: it replaces them within the
    // painter's clipping, which stays where the plot set it.
    painter->save();
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(QPoint(0, 0), shared.picture);
    painter->restore();
    shared.drawn = true;
    return;
  }
  shared.drawn = false;
  if (shared.pending && *shared.pending == scene) return;
  if (shared.cancel) shared.cancel->store(true);
  shared.pending = scene;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  shared.cancel = cancel;
  // Detached, as the window's background work is: a cancelled drawing must hold up nothing.
  // The scene moves from thread to thread, never copied off the window's thread: its style
  // holds a pixmap.
  std::thread([owner = shared_, scene = std::move(scene), cancel]() mutable {
    std::optional<QImage> picture;
    try {
      picture = DrawScene(scene, *cancel);
    } catch (...) {
      return;  // out of memory: the scatters stay left out, the window goes on
    }
    // A series destroyed, or the window closing, wants no picture.
    QCoreApplication* application = QCoreApplication::instance();
    if (!picture || cancel->load() || application == nullptr) return;
    QMetaObject::invokeMethod(
        application,
        [owner = std::move(owner), scene = std::move(scene), cancel = std::move(cancel),
         picture = std::move(*picture)] {
          if (owner->series == nullptr || owner->cancel != cancel) return;
          owner->ready = scene;
          owner->picture = picture;
          owner->pending.reset();
          owner->cancel.reset();
          owner->series->parentPlot()->replot();
        },
        Qt::QueuedConnection);
  }).detach();
}

}  // namespace solar
