// EFI_HII_CONFIG_ACCESS_PROTOCOL (UEFI specification, HII configuration processing): what the
// firmware's form browser calls on the driver that published a form set,
// found on the handle given to NewPackageList.
#pragma once

#include "../hii.h"

using EFI_STRING = CHAR16 *;
using EFI_BROWSER_ACTION = UINTN;
using EFI_BROWSER_ACTION_REQUEST = UINTN;

// What the browser is doing when it calls Callback.
inline constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_CHANGING = 0;
inline constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_CHANGED = 1;
inline constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_RETRIEVE = 2;
inline constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_FORM_OPEN = 3;
inline constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_FORM_CLOSE = 4;
inline constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_SUBMITTED = 5;
inline constexpr EFI_BROWSER_ACTION EFI_BROWSER_ACTION_DEFAULT_STANDARD = 0x1000;

// What the driver may ask of the browser after a callback.
inline constexpr EFI_BROWSER_ACTION_REQUEST EFI_BROWSER_ACTION_REQUEST_NONE = 0;
inline constexpr EFI_BROWSER_ACTION_REQUEST EFI_BROWSER_ACTION_REQUEST_RESET = 1;
inline constexpr EFI_BROWSER_ACTION_REQUEST EFI_BROWSER_ACTION_REQUEST_SUBMIT = 2;
inline constexpr EFI_BROWSER_ACTION_REQUEST EFI_BROWSER_ACTION_REQUEST_EXIT = 3;

// Value types of a callback (EFI_IFR_TYPE_*): an ACTION's value is none,
// a REF's is a reference.
inline constexpr UINT8 EFI_IFR_TYPE_UNDEFINED = 0x09;
inline constexpr UINT8 EFI_IFR_TYPE_ACTION = 0x0C;
inline constexpr UINT8 EFI_IFR_TYPE_REF = 0x0E;

// A question's value. The driver reads none of it for a REF or an ACTION;
// it is declared for its size, which the browser's buffer has. The UINT64
// aligns it to 8 bytes on the 32-bit machines too: 24 bytes on every one.
union EFI_IFR_TYPE_VALUE {
  UINT8 u8;
  UINT16 u16;
  UINT32 u32;
  UINT64 u64;
  BOOLEAN b;
  EFI_STRING_ID string;
  UINT8 Reference[22];  // EFI_HII_REF: question, form, form set GUID, device path
};
static_assert(sizeof(EFI_IFR_TYPE_VALUE) == 24);

struct EFI_HII_CONFIG_ACCESS_PROTOCOL {
  EFI_STATUS(EFIAPI *ExtractConfig)(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const EFI_STRING Request, EFI_STRING *Progress,
                                    EFI_STRING *Results);
  EFI_STATUS(EFIAPI *RouteConfig)(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, const EFI_STRING Configuration, EFI_STRING *Progress);
  EFI_STATUS(EFIAPI *Callback)(const EFI_HII_CONFIG_ACCESS_PROTOCOL *This, EFI_BROWSER_ACTION Action, EFI_QUESTION_ID QuestionId,
                               UINT8 Type, EFI_IFR_TYPE_VALUE *Value, EFI_BROWSER_ACTION_REQUEST *ActionRequest);

  static constexpr EFI_GUID Guid = {0x330D4706, 0xF2A0, 0x4E4F, {0xA3, 0x69, 0xB6, 0x6F, 0xA8, 0xD5, 0x43, 0x85}};
};
static_assert(offsetof(EFI_HII_CONFIG_ACCESS_PROTOCOL, RouteConfig) == LAYOUT_64_32(0x08, 0x04));
static_assert(offsetof(EFI_HII_CONFIG_ACCESS_PROTOCOL, Callback) == LAYOUT_64_32(0x10, 0x08));
static_assert(sizeof(EFI_HII_CONFIG_ACCESS_PROTOCOL) == LAYOUT_64_32(0x18, 0x0C));
