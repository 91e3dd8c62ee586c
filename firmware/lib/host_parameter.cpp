#include "host_parameter.h"

bool HostParameter(const char *Name, CHAR16 *Text, UINTN Units) {
  if (Units == 0) return false;
  char FullName[HostFileNameBytes] = "opt/";
  UINTN Length = 4;
  for (UINTN I = 0; Name[I] != 0; ++I) {
    if (Length + 1 >= HostFileNameBytes) return false;
    FullName[Length++] = Name[I];
  }
  FullName[Length] = 0;

  char Bytes[256];
  UINTN Size = 0;
  if (!ReadHostFile(FullName, Bytes, sizeof(Bytes), &Size)) return false;
  if (Size > sizeof(Bytes) || Size + 1 > Units) return false;
  for (UINTN I = 0; I < Size; ++I) Text[I] = static_cast<CHAR16>(static_cast<UINT8>(Bytes[I]));
  Text[Size] = 0;
  return true;
}

bool HostParameterNumber(const char *Name, UINT64 *Value) {
  CHAR16 Text[24];
  if (!HostParameter(Name, Text, sizeof(Text) / sizeof(Text[0])) || Text[0] == 0) return false;
  UINT64 Number = 0;
  for (UINTN I = 0; Text[I] != 0; ++I) {
    if (Text[I] < u'0' || Text[I] > u'9') return false;
    Number = Number * 10 + (Text[I] - u'0');
  }
  *Value = Number;
  return true;
}
