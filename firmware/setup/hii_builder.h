// Building the two packages of the setup front end's package list: a
// string package of one language, and a form package of IFR opcodes, each
// written as the firmware reads them (platform/hii.h). Portable.
#pragma once

#include "platform/hii.h"
#include "byte_buffer.h"

// The language of every text the front end shows.
constexpr const char *kHiiLanguage = "en-US";

// The string that names the language ("English"), always the first.
constexpr EFI_STRING_ID kHiiLanguageNameString = 1;

// Strings in the order they are added, after the language's name; ids
// count from 1. A failed
// allocation makes every later Add answer 0 and Failed() TRUE.
class HiiStrings {
 public:
  HiiStrings();
  EFI_STRING_ID Add(const CHAR16 *Text);
  EFI_STRING_ID AddAscii(const char *Text);
  bool Failed() const { return Blocks_.Failed(); }
  const ByteBuffer &Blocks() const { return Blocks_; }

 private:
  ByteBuffer Blocks_;  // SIBT_STRING_UCS2 blocks, without the end block
  UINTN Count_ = 0;
};

// IFR opcodes in order. A record that opens a scope (the form set, a form)
// is closed by End().
class IfrWriter {
 public:
  void FormSet(const EFI_GUID &Guid, EFI_STRING_ID Title, EFI_STRING_ID Help, const EFI_GUID &Class);
  void Form(EFI_FORM_ID Id, EFI_STRING_ID Title);
  void Subtitle(EFI_STRING_ID Prompt);
  void Text(EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_STRING_ID TextTwo);
  // A question that goes to Form; its CHANGING callback comes first.
  void Ref(EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_QUESTION_ID Question, EFI_FORM_ID Form);
  // A question that only calls back (CHANGING, then CHANGED).
  void Action(EFI_STRING_ID Prompt, EFI_STRING_ID Help, EFI_QUESTION_ID Question);
  void End();

  bool Failed() const { return Opcodes_.Failed(); }
  const ByteBuffer &Opcodes() const { return Opcodes_; }

 private:
  ByteBuffer Opcodes_;
};

// The package list: its header, the string package, the form package and
// the end package, as NewPackageList and UpdatePackageList take it. Into
// Out (emptied first). Errors: EFI_OUT_OF_RESOURCES when a builder or the
// list ran out of pool.
EFI_STATUS BuildPackageList(const EFI_GUID &ListGuid, const HiiStrings &Strings, const IfrWriter &Forms, ByteBuffer *Out);
