// The contact card's buttons: which channels show, how they read and where they lead, and which
// links are handed to the operating system at all.
#include "LibraryTestSupport.h"
#include "support/ContactActions.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace lms;

namespace {

// What a button is: its kind, its label and where it leads.
using Button = std::tuple<QString, QString, QString>;

struct ChannelCase {
    const char *name;
    ContactInfo info;
    QList<Button> expected;
};

ContactInfo contact(std::optional<QString> telegramId, std::optional<QString> telegramUrl,
                    std::optional<QString> whatsappPhone, std::optional<QString> whatsappUrl,
                    std::optional<QString> phone)
{
    ContactInfo info;
    info.telegramId = std::move(telegramId);
    info.telegramUrl = std::move(telegramUrl);
    info.whatsappPhone = std::move(whatsappPhone);
    info.whatsappUrl = std::move(whatsappUrl);
    info.phone = std::move(phone);
    return info;
}

Button telegram(const QString &label, const QString &link)
{
    return {QStringLiteral("telegram"), label, link};
}
Button whatsapp(const QString &label, const QString &link)
{
    return {QStringLiteral("whatsapp"), label, link};
}
Button phone(const QString &label, const QString &link)
{
    return {QStringLiteral("phone"), label, link};
}

QList<Button> buttonsOf(const QList<ContactChannel> &channels)
{
    QList<Button> buttons;
    for (const ContactChannel &channel : channels) {
        buttons.append({channel.kind, channel.label, channel.link});
    }
    return buttons;
}

} // namespace

TEST(ContactCard, ChannelsReadAndLeadWhereTheServerSays)
{
    const QList<ChannelCase> cases{
        {"every channel with its ready link",
         contact(QStringLiteral("tarnik_support"), QStringLiteral("https://t.me/tarnik_support"),
                 QStringLiteral("+989120000001"), QStringLiteral("https://wa.me/989120000001"),
                 QStringLiteral("021-91000000")),
         {telegram(QStringLiteral("تلگرام (tarnik_support)"), QStringLiteral("https://t.me/tarnik_support")),
          whatsapp(QStringLiteral("واتساپ (+989120000001)"), QStringLiteral("https://wa.me/989120000001")),
          phone(QStringLiteral("تلفن: 021-91000000"), QStringLiteral("tel:021-91000000"))}},
        {"an @-ID without URL: the profile address without the sign, the label with it",
         contact(QStringLiteral("@school"), std::nullopt, std::nullopt, std::nullopt, std::nullopt),
         {telegram(QStringLiteral("تلگرام (@school)"), QStringLiteral("https://t.me/school"))}},
        {"a phone with plus, blanks and dashes: digits only in the link, unchanged in the label",
         contact(std::nullopt, std::nullopt, QStringLiteral("+98 912-000 00 01"), std::nullopt, std::nullopt),
         {whatsapp(QStringLiteral("واتساپ (+98 912-000 00 01)"), QStringLiteral("https://wa.me/989120000001"))}},
        {"an empty URL with an ID behaves as a missing URL",
         contact(QStringLiteral("school"), QStringLiteral(""), std::nullopt, QStringLiteral(""), std::nullopt),
         {telegram(QStringLiteral("تلگرام (school)"), QStringLiteral("https://t.me/school"))}},
        {"a ready link without an ID or a number: the bare channel name",
         contact(std::nullopt, QStringLiteral("https://t.me/+invite"), QStringLiteral(""),
                 QStringLiteral("https://wa.me/message/ABC"), std::nullopt),
         {telegram(QStringLiteral("تلگرام"), QStringLiteral("https://t.me/+invite")),
          whatsapp(QStringLiteral("واتساپ"), QStringLiteral("https://wa.me/message/ABC"))}},
        {"a telephone number alone",
         contact(std::nullopt, std::nullopt, std::nullopt, std::nullopt, QStringLiteral("+98 21 9100 0000")),
         {phone(QStringLiteral("تلفن: +98 21 9100 0000"), QStringLiteral("tel:+98 21 9100 0000"))}},
        {"nothing given: no buttons, only the heading",
         contact(QStringLiteral(" "), QStringLiteral(""), std::nullopt, QStringLiteral(""), QStringLiteral("")),
         {}},
    };
    for (const ChannelCase &c : cases) {
        EXPECT_EQ(buttonsOf(contactChannels(c.info, ContactLinkSettings{})), c.expected) << c.name;
    }
}

TEST(ContactCard, IconsFillAndTheDrawnLabelKeepsNumbersInOrder)
{
    const QList<ContactChannel> channels
        = contactChannels(contact(QStringLiteral("@school"), std::nullopt, QStringLiteral("+98 912-000"), std::nullopt,
                                  QStringLiteral("021-91000000")),
                          ContactLinkSettings{});
    ASSERT_EQ(channels.size(), 3);
    EXPECT_EQ(channels[0].icon, QStringLiteral("send"));
    EXPECT_TRUE(channels[0].filled);
    EXPECT_EQ(channels[1].icon, QStringLiteral("chat"));
    EXPECT_FALSE(channels[1].filled);
    EXPECT_EQ(channels[2].icon, QStringLiteral("phone"));
    // The number is isolated from the Persian around it; nothing else changes.
    EXPECT_EQ(channels[1].displayLabel, QStringLiteral("واتساپ (\u2068+98 912-000\u2069)"));
    EXPECT_EQ(channels[2].displayLabel, QStringLiteral("تلفن: \u2068021-91000000\u2069"));
    for (const ContactChannel &channel : channels) {
        QString shown = channel.displayLabel;
        shown.remove(QChar(0x2068)).remove(QChar(0x2069));
        EXPECT_EQ(shown, channel.label);
    }
}

TEST(ContactCard, TheFallbackAddressesAreSettings)
{
    const ContactLinkSettings settings{QStringLiteral("https://telegram.example/u/"),
                                       QStringLiteral("https://chat.example/send?to=")};
    const QList<ContactChannel> channels = contactChannels(
        contact(QStringLiteral("@help"), std::nullopt, QStringLiteral("0912 000 0001"), std::nullopt, std::nullopt),
        settings);
    ASSERT_EQ(channels.size(), 2);
    EXPECT_EQ(channels[0].link, QStringLiteral("https://telegram.example/u/help"));
    EXPECT_EQ(channels[1].link, QStringLiteral("https://chat.example/send?to=09120000001"));
}

TEST(ContactCard, OnlyWebAndTelephoneLinksReachTheSystem)
{
    struct OpenCase {
        const char *link;
        bool opened;
    };
    const QList<OpenCase> cases{
        {"https://t.me/tarnik_support", true},
        {"https://wa.me/989120000001", true},
        {"tel:021-91000000", true},
        {"tel:+98 (21) 9100 0000", true},
        {"TEL:02191000000", true},
        {"", false},
        {"tel:", false},
        {"tel:0912;rm -rf", false},
        {"tel:*21#", false},
        {"tg://resolve?domain=tarnik", false},
        {"whatsapp://send?phone=98912", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"http://t.me/tarnik_support", false},
        {"https://user:secret@t.me/x", false},
    };
    for (const OpenCase &c : cases) {
        QList<QUrl> opened;
        test::RecordingBrowser browser(&opened);
        EXPECT_EQ(openContactLink(browser, QString::fromLatin1(c.link)), c.opened) << c.link;
        EXPECT_EQ(opened.size(), c.opened ? 1 : 0) << c.link;
        if (c.opened && !opened.isEmpty()) {
            EXPECT_TRUE(opened.first().scheme() == QLatin1String("https")
                        || opened.first().scheme() == QLatin1String("tel"))
                << c.link;
        }
    }
}
