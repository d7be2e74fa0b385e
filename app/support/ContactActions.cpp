/*
 * Turns a contact record into a list of channels, each with a link, and opens the one chosen by
 * its index. show() stores the record, rebuilds the list through contactChannels() and then emits
 * changed(). open() reads the link from that same list, so an index only makes sense against the
 * list last shown. openContactLink() then decides by the scheme: "tel:" links must match a number
 * pattern, everything else goes to openServerWebAddress().
 */
#include "support/ContactActions.h"

#include "AppLogging.h"
#include "resources/PageResources.h"
#include "services/WebAddressOpener.h"

#include <QRegularExpression>
#include <QUrl>

namespace lms {

namespace {

// A missing value and one made only of blanks both come out empty, so callers need a single
// isEmpty() test.
QString textOf(const std::optional<QString> &value)
{
    return value.value_or(QString()).trimmed();
}

QString withDetail(const QString &name, const QString &detail)
{
    return detail.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, detail);
}

// U+2068 FIRST STRONG ISOLATE … U+2069 POP DIRECTIONAL ISOLATE around the detail.
QString isolated(const QString &detail)
{
    return QChar(0x2068) + detail + QChar(0x2069);
}

// A telephone number as people write it: digits with an optional leading plus, blanks,
// dashes, dots and brackets. Anything else after "tel:" could carry other instructions.
bool isTelephoneNumber(const QString &text)
{
    // A digit must come first or right after the plus, so "+1 555-0100" matches while "12;34" and
    // an empty text do not. The pattern is static and therefore built once.
    static const QRegularExpression pattern(QStringLiteral(R"(^\+?[0-9][0-9 ()./-]*$)"));
    return pattern.match(text).hasMatch();
}

} // namespace

QList<ContactChannel> contactChannels(const ContactInfo &info, const ContactLinkSettings &settings)
{
    QList<ContactChannel> channels;
    const QString telegramId = textOf(info.telegramId);
    const QString telegramUrl = textOf(info.telegramUrl);
    if (!telegramUrl.isEmpty() || !telegramId.isEmpty()) {
        QString account = telegramId;
        if (account.startsWith(QLatin1Char('@'))) {
            account.remove(0, 1);
        }
        // A URL from the record wins over one built from the ID. With a URL but no ID the detail
        // is empty, and withDetail() then leaves out the brackets.
        channels.append({QStringLiteral("telegram"), withDetail(QStringLiteral("تلگرام"), telegramId),
                         withDetail(QStringLiteral("تلگرام"), telegramId.isEmpty() ? QString() : isolated(telegramId)),
                         telegramUrl.isEmpty() ? settings.telegramProfileBase + account : telegramUrl,
                         QStringLiteral("send"), true});
    }
    const QString whatsappPhone = textOf(info.whatsappPhone);
    const QString whatsappUrl = textOf(info.whatsappUrl);
    if (!whatsappUrl.isEmpty() || !whatsappPhone.isEmpty()) {
        QString digits = whatsappPhone;
        // The chat address takes bare digits: "+1 555-0100" becomes "15550100". The labels still
        // show the number as it was written.
        digits.removeIf([](QChar c) { return c < QLatin1Char('0') || c > QLatin1Char('9'); });
        channels.append(
            {QStringLiteral("whatsapp"), withDetail(QStringLiteral("واتساپ"), whatsappPhone),
             withDetail(QStringLiteral("واتساپ"), whatsappPhone.isEmpty() ? QString() : isolated(whatsappPhone)),
             whatsappUrl.isEmpty() ? settings.whatsappChatBase + digits : whatsappUrl, QStringLiteral("chat"), false});
    }
    const QString phone = textOf(info.phone);
    if (!phone.isEmpty()) {
        channels.append({QStringLiteral("phone"), QStringLiteral("تلفن: ") + phone,
                         QStringLiteral("تلفن: ") + isolated(phone), QStringLiteral("tel:") + phone,
                         QStringLiteral("phone"), false});
    }
    return channels;
}

bool openContactLink(WebAddressOpener &opener, const QString &link)
{
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty()) {
        return false;
    }
    if (trimmed.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        const QString number = trimmed.mid(4);
        if (!isTelephoneNumber(number)) {
            qCWarning(lcSupport) << "refused a telephone link that is not a number";
            return false;
        }
        // The address is put together again from a fixed prefix and the checked number, so
        // "TEL:123" is opened as "tel:123".
        return opener.openUrl(QUrl(QStringLiteral("tel:") + number));
    }
    // The optional carries a value when the address was not opened, so an empty one means success.
    return !openServerWebAddress(opener, trimmed).has_value();
}

ContactActions::ContactActions(PageResources &resources, ContactLinkSettings settings, QObject *parent)
    : QObject(parent), m_resources(&resources), m_settings(std::move(settings))
{
}

QString ContactActions::heading()
{
    return QStringLiteral("تماس با ما");
}

QVariantList ContactActions::channels() const
{
    QVariantList list;
    for (const ContactChannel &channel : m_channels) {
        list.append(QVariant::fromValue(channel));
    }
    return list;
}

void ContactActions::show(const ContactInfo &info)
{
    m_info = info;
    // List, record and flag are all set before changed(), so a binding that reads them on the
    // signal sees one consistent state.
    m_channels = contactChannels(info, m_settings);
    m_loaded = true;
    emit changed();
}

void ContactActions::open(int index)
{
    // The index comes from QML and may be out of range, and m_resources turns null once the page
    // resources are destroyed.
    if (index < 0 || index >= m_channels.size() || !m_resources) {
        return;
    }
    if (!openContactLink(m_resources->webOpener(), m_channels.at(index).link)) {
        // Only the kind is logged, which keeps the number or account name out of the log.
        qCInfo(lcSupport) << "contact link not opened:" << m_channels.at(index).kind;
    }
}

} // namespace lms
