// Loaded into orbanex by the start-up benchmark. When the main window has
// painted for the first time, writes the monotonic clock's reading (in
// nanoseconds) to the file named by ORBX_FIRST_PAINT_FILE and ends the
// program the ordinary way, through the event loop.

#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QMainWindow>
#include <QWidget>

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch() { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!noted_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            qobject_cast<QMainWindow*>(static_cast<QWidget*>(watched)->window())) {
            noted_ = true;
            // Queued, so the time is taken once this paint has been drawn.
            QMetaObject::invokeMethod(this, [] { NoteAndQuit(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    static void NoteAndQuit() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (const char* file = std::getenv("ORBX_FIRST_PAINT_FILE")) {
            if (std::FILE* out = std::fopen(file, "w")) {
                std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fclose(out);
            }
        }
        QCoreApplication::quit();
    }

    bool noted_ = false;
};

}  // namespace

class FirstPaintPlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "first_paint.json")
public:
    QObject* create(const QString& key, const QString&) override {
        return key == QLatin1String("first_paint") ? new FirstPaintWatch : nullptr;
    }
};

#include "first_paint_plugin.moc"
