/*
 * Keeps one process-wide map from handle numbers to widgets, their script class names and bound
 * cWin objects. handleOf records a widget's handle in a widget property, so later calls for the
 * same widget return the same number and only update the class name or binding; a new widget gets
 * the next counter value plus a connection to its destroyed signal that erases the entry. Lookups
 * go through live, which also treats an entry whose widget pointer has gone null as absent.
 */
#include "HandleRegistry.h"

#include <QPointer>
#include <QWidget>
#include <map>

namespace {
// Handles start high and count up, so small integers are never window handles.
constexpr WindowHandle kFirstHandle = 0x10000;
// Widget property that stores the widget's handle, read back by handleOf.
constexpr const char* kHandleProperty = "tesselHandle";
}  // namespace

struct HandleRegistry::Impl {
    struct Entry {
        // QPointer becomes null when the widget is destroyed, so a lookup never hands out a
        // dangling pointer even before forget has run.
        QPointer<QWidget> widget;
        std::string className;
        cWin* bound = nullptr;
    };
    std::map<WindowHandle, Entry> entries;
    // Only ever increases; erased entries leave gaps, so a number is never handed out twice.
    WindowHandle next = kFirstHandle;

    const Entry* live(WindowHandle h) const {
        auto it = entries.find(h);
        if (it == entries.end() || it->second.widget.isNull())
            return nullptr;
        return &it->second;
    }
};

// One map shared by every call, created on first use.
HandleRegistry::Impl& HandleRegistry::impl() const {
    static Impl data;
    return data;
}

HandleRegistry& HandleRegistry::instance() {
    static HandleRegistry registry;
    return registry;
}

WindowHandle HandleRegistry::handleOf(QWidget* widget, const std::string& className, cWin* bound) {
    if (!widget)
        return 0;
    Impl& d = impl();
    QVariant known = widget->property(kHandleProperty);
    // A widget whose property names an erased entry falls through and is registered again with a
    // new number.
    if (known.isValid()) {
        auto h = static_cast<WindowHandle>(known.toULongLong());
        auto it = d.entries.find(h);
        if (it != d.entries.end()) {
            // An empty name or null object leaves the stored value as it is, so a later plain
            // handleOf call does not clear them.
            if (!className.empty())
                it->second.className = className;
            if (bound)
                it->second.bound = bound;
            return h;
        }
    }
    WindowHandle h = d.next++;
    // Without a given name the widget's Qt class name is stored.
    std::string name = className.empty() ? std::string(widget->metaObject()->className()) : className;
    d.entries[h] = Impl::Entry{widget, name, bound};
    widget->setProperty(kHandleProperty, QVariant::fromValue<qulonglong>(h));
    // Forget the entry when the widget goes; the handle number stays unused.
    QObject::connect(widget, &QObject::destroyed, [h] { HandleRegistry::instance().forget(h); });
    return h;
}

QWidget* HandleRegistry::widget(WindowHandle handle) const {
    const Impl::Entry* e = impl().live(handle);
    return e ? e->widget.data() : nullptr;
}

cWin* HandleRegistry::boundObject(WindowHandle handle) const {
    const Impl::Entry* e = impl().live(handle);
    return e ? e->bound : nullptr;
}

std::string HandleRegistry::className(WindowHandle handle) const {
    const Impl::Entry* e = impl().live(handle);
    return e ? e->className : std::string();
}

// Does nothing for an unknown handle; an entry still in the map is rebound even if its widget is
// gone.
void HandleRegistry::bind(WindowHandle handle, cWin* object) {
    auto it = impl().entries.find(handle);
    if (it != impl().entries.end())
        it->second.bound = object;
}

void HandleRegistry::forget(WindowHandle handle) { impl().entries.erase(handle); }
