#pragma once

#include "AppExport.h"
#include "records/AccountRecords.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lms {

class PageResources;
class WebAddressOpener;

// Where a contact given only as an account name or a number is reached: the messaging apps'
// public addresses, followed by the name or the digits.
struct ContactLinkSettings {
    QString telegramProfileBase = QStringLiteral("https://t.me/");
    QString whatsappChatBase = QStringLiteral("https://wa.me/");
};

// One button of the contact card.
struct ContactChannel {
    Q_GADGET
    QML_VALUE_TYPE(contactChannel)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString displayLabel MEMBER displayLabel)
    Q_PROPERTY(QString link MEMBER link)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool filled MEMBER filled)

public:
    // "telegram", "whatsapp" or "phone".
    QString kind;
    QString label;
    // The label as drawn: the ID or number isolated, so a leading "+" or "@" and the dashes of a
    // number keep their places inside the right-to-left line.
    QString displayLabel;
    QString link;
    QString icon;
    bool filled = false;
    bool operator==(const ContactChannel &) const = default;
};

// The card's buttons in order (Telegram, WhatsApp, phone), each only when the server gave it.
LMS_APP_EXPORT QList<ContactChannel> contactChannels(const ContactInfo &info, const ContactLinkSettings &settings);

// Opens a contact link: https addresses through the browser's one gate, and "tel:" with a
// telephone number and nothing else. False when the link was refused or nothing took it.
LMS_APP_EXPORT bool openContactLink(WebAddressOpener &opener, const QString &link);

// The contact card's content for QML: heading, introduction and buttons, and their opening.
class LMS_APP_EXPORT ContactActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the page that shows the contact card")

    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString blurb READ blurb NOTIFY changed)
    Q_PROPERTY(QVariantList channels READ channels NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

public:
    ContactActions(PageResources &resources, ContactLinkSettings settings = {}, QObject *parent = nullptr);

    [[nodiscard]] static QString heading();
    [[nodiscard]] QString blurb() const { return m_info.blurb.value_or(QString()).trimmed(); }
    [[nodiscard]] QVariantList channels() const;
    [[nodiscard]] const QList<ContactChannel> &channelList() const { return m_channels; }
    [[nodiscard]] bool loaded() const { return m_loaded; }

    void show(const ContactInfo &info);
    // The result is not shown: a refused or unopened link is only logged.
    Q_INVOKABLE void open(int index);

signals:
    void changed();

private:
    QPointer<PageResources> m_resources;
    ContactLinkSettings m_settings;
    ContactInfo m_info;
    QList<ContactChannel> m_channels;
    bool m_loaded = false;
};

} // namespace lms
