/*
 * Gathers what the system knows about its serial devices and turns it into text for display. A
 * scan makes one pass over the ports Qt reports and one over each link directory, and files the
 * results in two maps keyed by canonical device path. The lookups resolve their argument the same
 * way, so a device node and a link to it find the same entry. The maps are a snapshot: an adapter
 * plugged in after the scan has no entry from it.
 */
#include "PortInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace tavrel {

namespace {

const char kByIdDirectory[] = "/dev/serial/by-id";
const char kByPathDirectory[] = "/dev/serial/by-path";

// A device that does not exist has no canonical path; its name is then used as given, so it can
// still serve as a key.
QString canonical(const QString& device) {
    const QString resolved = QFileInfo(device).canonicalFilePath();
    return resolved.isEmpty() ? device : resolved;
}

// Every link in directory, by the device it leads to.
void collectLinks(const QString& directory, QMap<QString, StableNames>& names, bool byId) {
    const QDir dir(directory);
    // The links lead to device nodes, which QDir lists only with the System filter. Sorting by
    // name keeps the order of a device's links the same from scan to scan.
    const QFileInfoList links = dir.entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& link : links) {
        const QString target = link.canonicalFilePath();
        if (target.isEmpty()) {
            continue;  // a link left over from an adapter that is gone
        }
        StableNames& entry = names[target];
        (byId ? entry.byId : entry.byPath) << link.absoluteFilePath();
    }
}

}  // namespace

// Each number is padded to four hex digits: 0x12 and 0xabc give "0012:0abc".
QString UsbIdentity::vidPid() const {
    return QStringLiteral("%1:%2")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'));
}

PortInventory PortInventory::scan() {
    return scan(QLatin1String(kByIdDirectory), QLatin1String(kByPathDirectory));
}

PortInventory PortInventory::scan(const QString& byIdDirectory, const QString& byPathDirectory) {
    PortInventory inventory;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // One identifier is enough to keep a port; one with neither gets no entry, and its lookup
        // gives a default UsbIdentity.
        if (!info.hasVendorIdentifier() && !info.hasProductIdentifier()) {
            continue;
        }
        UsbIdentity identity;
        identity.manufacturer = info.manufacturer();
        identity.product = info.description();
        identity.serialNumber = info.serialNumber();
        identity.vendorId = info.vendorIdentifier();
        identity.productId = info.productIdentifier();
        inventory.identities_.insert(canonical(info.systemLocation()), identity);
    }
    collectLinks(byIdDirectory, inventory.names_, true);
    collectLinks(byPathDirectory, inventory.names_, false);
    return inventory;
}

UsbIdentity PortInventory::usbIdentity(const QString& device) const {
    return identities_.value(canonical(device));
}

StableNames PortInventory::stableNames(const QString& device) const {
    return names_.value(canonical(device));
}

void PortInventory::setUsbIdentity(const QString& device, const UsbIdentity& identity) {
    identities_.insert(canonical(device), identity);
}

QString portToolTip(const QString& device, const UsbIdentity& identity) {
    QStringList lines{device};
    if (!identity.known()) {
        return device;
    }
    QStringList maker;
    if (!identity.manufacturer.isEmpty()) {
        maker << identity.manufacturer;
    }
    // A product text equal to the manufacturer would only show the same words twice.
    if (!identity.product.isEmpty() && identity.product != identity.manufacturer) {
        maker << identity.product;
    }
    if (!maker.isEmpty()) {
        lines << maker.join(QLatin1Char(' '));
    }
    if (!identity.serialNumber.isEmpty()) {
        lines << QStringLiteral("serial number %1").arg(identity.serialNumber);
    }
    lines << QStringLiteral("USB %1").arg(identity.vidPid());
    return lines.join(QLatin1Char('\n'));
}

QString expandStableName(const QString& name) {
    for (const char* kind : {"by-id/", "by-path/"}) {
        // A name that exists relative to the working directory is kept; otherwise "by-id/x"
        // becomes "/dev/serial/by-id/x", without a check that the result exists.
        if (name.startsWith(QLatin1String(kind)) && !QFileInfo::exists(name)) {
            return QStringLiteral("/dev/serial/") + name;
        }
    }
    return name;
}

}  // namespace tavrel
