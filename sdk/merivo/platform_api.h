/* How the platform library and an add-on module mark what they export.
 *
 * MV_PLATFORM_API marks every function of the platform library's interface
 * (resource manager, dialog manager, icon pop-up control). The library is
 * built with MV_BUILDING_PLATFORM defined and exports exactly what carries the
 * mark; everyone else imports it. MV_ADDON_EXPORT marks the two functions an
 * add-on module exports to the host. */
#ifndef MERIVO_SDK_PLATFORM_API_H
#define MERIVO_SDK_PLATFORM_API_H

#if defined(_WIN32)
#if defined(MV_BUILDING_PLATFORM)
#define MV_PLATFORM_API __declspec(dllexport)
#else
#define MV_PLATFORM_API __declspec(dllimport)
#endif
#define MV_ADDON_EXPORT_ATTRIBUTE __declspec(dllexport)
#else
#define MV_PLATFORM_API __attribute__((visibility("default")))
#define MV_ADDON_EXPORT_ATTRIBUTE __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
#define MV_ADDON_EXPORT extern "C" MV_ADDON_EXPORT_ATTRIBUTE
#else
#define MV_ADDON_EXPORT MV_ADDON_EXPORT_ATTRIBUTE
#endif

#endif
