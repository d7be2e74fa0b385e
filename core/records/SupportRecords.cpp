/*
 * Builds support tickets and their messages from JSON, reading every member through a JsonFields
 * reader constructed with the record's name. A ticket reads its messages as nested SupportMessage
 * records.
 */
#include "records/SupportRecords.h"

#include "records/JsonFields.h"

namespace lms {

SupportMessage SupportMessage::fromJson(const Json &json)
{
    const JsonFields f(json, "SupportMessage");
    SupportMessage m;
    m.id = f.plainInteger("id");
    m.kind = f.text("kind", QStringLiteral("text"));
    m.body = f.text("body");
    // Either sign is enough: a message of kind "voice" has a voice even when has_voice is missing
    // or false.
    m.hasVoice = f.exactlyTrue("has_voice") || m.kind == QLatin1String("voice");
    m.voiceDurationMs = f.optionalPlainInteger("voice_duration_ms");
    m.isStaff = f.exactlyTrue("is_staff");
    m.userName = f.optionalText("user_name");
    m.createdAt = f.anyAsText("created_at");
    return m;
}

SupportTicket SupportTicket::fromJson(const Json &json)
{
    const JsonFields f(json, "SupportTicket");
    SupportTicket t;
    t.id = f.plainInteger("id");
    t.subject = f.text("subject");
    t.status = f.text("status", QStringLiteral("open"));
    t.courseTitle = f.optionalText("course_title");
    t.preview = f.optionalText("preview");
    t.isUnread = f.exactlyTrue("is_unread");
    t.messages = f.recordsOrEmpty<SupportMessage>("messages");
    // Nothing is kept from these two members, as SupportTicket has no place for them; the calls
    // matter only for the check itself.
    f.checkText("user_name");
    f.checkText("user_phone");
    return t;
}

} // namespace lms
