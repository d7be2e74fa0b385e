/*
 * Exports the library's symbols while it is being built and imports them elsewhere.
 */
#pragma once

#include <QtGlobal>

#if defined(LMS_APP_LIBRARY)
#define LMS_APP_EXPORT Q_DECL_EXPORT
#else
#define LMS_APP_EXPORT Q_DECL_IMPORT
#endif
