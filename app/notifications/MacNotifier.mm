#include "notifications/MacNotifier.h"

#include "AppLogging.h"

#include <QMetaObject>
#include <QPointer>

#import <AppKit/AppKit.h>
#import <UserNotifications/UserNotifications.h>

// Hands a clicked notification's location back to the notifier on the main thread, and lets
// notifications show while the program is in front (the window may be on another page).
@interface LmsNotificationDelegate : NSObject <UNUserNotificationCenterDelegate>
@property(nonatomic, assign) QPointer<lms::MacNotifier> *owner;
@end

@implementation LmsNotificationDelegate

- (void)userNotificationCenter:(UNUserNotificationCenter *)center
       willPresentNotification:(UNNotification *)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions))completionHandler
{
    completionHandler(UNNotificationPresentationOptionBanner | UNNotificationPresentationOptionList);
}

- (void)userNotificationCenter:(UNUserNotificationCenter *)center
    didReceiveNotificationResponse:(UNNotificationResponse *)response
             withCompletionHandler:(void (^)(void))completionHandler
{
    if ([response.actionIdentifier isEqualToString:UNNotificationDefaultActionIdentifier]) {
        NSString *location = response.notification.request.content.userInfo[@"location"];
        const QString text = location ? QString::fromNSString(location) : QString();
        QPointer<lms::MacNotifier> owner = *self.owner;
        QMetaObject::invokeMethod(
            owner.data(),
            [owner, text] {
                if (owner && !text.isEmpty()) {
                    emit owner->activated(text);
                }
            },
            Qt::QueuedConnection);
    }
    completionHandler();
}

@end

namespace lms {

MacNotifier::MacNotifier(QObject *parent) : DesktopNotifier(parent)
{
    LmsNotificationDelegate *delegate = [[LmsNotificationDelegate alloc] init];
    delegate.owner = new QPointer<MacNotifier>(this);
    m_delegate = (__bridge_retained void *)delegate;
    UNUserNotificationCenter *center = [UNUserNotificationCenter currentNotificationCenter];
    center.delegate = delegate;
    [center requestAuthorizationWithOptions:(UNAuthorizationOptionAlert | UNAuthorizationOptionBadge
                                                | UNAuthorizationOptionSound)
                          completionHandler:^(BOOL granted, NSError *error) {
                              if (!granted) {
                                  qCInfo(lcNotifications) << "notifications not permitted"
                                                        << (error ? QString::fromNSString(error.localizedDescription)
                                                                  : QString());
                              }
                          }];
}

MacNotifier::~MacNotifier()
{
    LmsNotificationDelegate *delegate = (__bridge_transfer LmsNotificationDelegate *)m_delegate;
    [UNUserNotificationCenter currentNotificationCenter].delegate = nil;
    delete delegate.owner;
    delegate.owner = nullptr;
}

void MacNotifier::show(const Notice &notice)
{
    UNMutableNotificationContent *content = [[UNMutableNotificationContent alloc] init];
    content.title = notice.heading.toNSString();
    content.body = notice.sentence.toNSString();
    content.userInfo = @{@"location" : notice.location.toNSString()};
    content.sound = [UNNotificationSound defaultSound];
    UNNotificationRequest *request = [UNNotificationRequest requestWithIdentifier:[[NSUUID UUID] UUIDString]
                                                                          content:content
                                                                          trigger:nil];
    [[UNUserNotificationCenter currentNotificationCenter]
        addNotificationRequest:request
         withCompletionHandler:^(NSError *error) {
             if (error) {
                 qCInfo(lcNotifications) << "notification not shown:"
                                       << QString::fromNSString(error.localizedDescription);
             }
         }];
}

void MacNotifier::setBadge(qint64 count)
{
    NSApp.dockTile.badgeLabel = count > 0 ? QString::number(count).toNSString() : nil;
}

} // namespace lms
