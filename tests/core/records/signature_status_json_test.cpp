/*
 * Checks the JSON form of SignatureStatus, a tagged choice among four kinds. Written objects start
 * with a kind member naming the choice, followed by that kind's fields. Reading accepts kind
 * anywhere in the object and ignores members it does not know, including fields that belong to
 * other kinds. It also accepts an array whose first element is the tag and whose remaining
 * elements are the fields in order. Refusals compare the bare reader text and also require each
 * error to carry a position.
 */
#include <gtest/gtest.h>

#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "core/records/signature_status.hpp"

namespace kdx {
namespace {

JsonResult<SignatureStatus> read(std::string_view text) {
  return read_json_document<SignatureStatus>(text, deserialize_signature_status);
}

std::string written(const SignatureStatus& status) {
  JsonWriter w;
  serialize_signature_status(w, status);
  return std::move(w).take();
}

TEST(SignatureStatusJson, EveryVariantRoundTripsWithTheTagFirst) {
  // The spaces around the first signer and the quotes in the maker show that strings are kept
  // exactly as given and escaped on output.
  const SignatureStatus statuses[] = {
      OfficialVerified{" Brightpine ", std::string(64, 'f')},
      CatalogVerified{"Col de Turini", "Brightpine \"Stages\"", "2026-12-01T00:00:00Z"},
      CommunitySigned{"someone", std::string(64, '0')},
      Unsigned{},
  };
  for (const auto& status : statuses) {
    const std::string text = written(status);
    // rfind with a start of 0 can only match at the beginning, so this asserts that the kind
    // member is the first one written.
    EXPECT_EQ(text.rfind("{\n  \"kind\": \"" + std::string(signature_status_kind(status)) + "\"", 0), 0u) << text;
    EXPECT_EQ(read(text), status) << text;
  }
  // Unsigned has no fields, so its written form is the tag alone.
  EXPECT_EQ(written(Unsigned{}), "{\n  \"kind\": \"unsigned\"\n}");
  EXPECT_EQ(written(CatalogVerified{"t", "m", "u"}),
            "{\n  \"kind\": \"catalog_verified\",\n  \"title\": \"t\",\n  \"maker\": \"m\",\n"
            "  \"catalog_updated_utc\": \"u\"\n}");
}

TEST(SignatureStatusJson, ReadsTheTagAnywhereAndTheArrayForm) {
  struct Case {
    const char* text;
    SignatureStatus status;
  };
  // The tag appears first, in the middle and last, showing the reader does not need kind before
  // the fields it selects.
  const Case cases[] = {
      {R"({"signer":"s","key_fingerprint":"k","kind":"official_verified"})", OfficialVerified{"s", "k"}},
      {R"({"signer":"s","kind":"community_signed","key_fingerprint":"k"})", CommunitySigned{"s", "k"}},
      {R"({"kind":"official_verified","signer":"s","key_fingerprint":"k","title":"dropped"})",
       OfficialVerified{"s", "k"}},
      {R"({"kind":"unsigned","signer":"ignored","x":[{"y":1}]})", Unsigned{}},
      {R"({"maker":"m","x":null,"catalog_updated_utc":"u","title":"t","kind":"catalog_verified"})",
       CatalogVerified{"t", "m", "u"}},
      {R"(["catalog_verified","t","m","u"])", CatalogVerified{"t", "m", "u"}},
      {R"(["official_verified","s","k"])", OfficialVerified{"s", "k"}},
      {R"(["unsigned"])", Unsigned{}},
  };
  for (const auto& c : cases) {
    const auto status = read(c.text);
    ASSERT_TRUE(status) << c.text << ": " << status.error().message();
    EXPECT_EQ(*status, c.status) << c.text;
  }
}

TEST(SignatureStatusJson, RefusesWithTheReaderMessage) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Array lengths in these messages count the elements after the tag. One extra element in the
  // unsigned array gives length 1 against 0, three fields for community_signed give 3 against 2,
  // and a lone official signer gives 1 against 2.
  const Case cases[] = {
      {R"({"kind":"Unsigned"})",
       "unknown variant `Unsigned`, expected one of `official_verified`, `catalog_verified`, `community_signed`, "
       "`unsigned`"},
      {R"({"kind":"official_verified","signer":"s"})", "missing field `key_fingerprint`"},
      {R"({"kind":"catalog_verified","title":"t","maker":"m"})", "missing field `catalog_updated_utc`"},
      {R"({"kind":"community_signed","signer":"s","signer":"t","key_fingerprint":"k"})", "duplicate field `signer`"},
      {R"({"kind":"community_signed","signer":1,"key_fingerprint":"k"})", "invalid type: integer `1`, expected a string"},
      {R"({"signer":"s"})", "missing field `kind`"},
      {R"({"kind":"unsigned","kind":"unsigned"})", "duplicate field `kind`"},
      {R"({"kind":1})", "invalid type: integer `1`, expected variant identifier"},
      {R"("unsigned")", "invalid type: string \"unsigned\", expected internally tagged enum SignatureStatus"},
      {"null", "invalid type: null, expected internally tagged enum SignatureStatus"},
      {"[]", "missing field `kind`"},
      {R"(["unsigned","x"])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["official_verified","s"])",
       "invalid length 1, expected struct variant SignatureStatus::OfficialVerified with 2 elements"},
      {R"(["catalog_verified"])",
       "invalid length 0, expected struct variant SignatureStatus::CatalogVerified with 3 elements"},
      {R"(["community_signed","s","k","x"])", "invalid length 3, expected 2 elements in sequence"},
      {R"(["nope"])",
       "unknown variant `nope`, expected one of `official_verified`, `catalog_verified`, `community_signed`, "
       "`unsigned`"},
  };
  for (const auto& c : cases) {
    const auto status = read(c.text);
    ASSERT_FALSE(status) << c.text;
    EXPECT_EQ(status.error().text, c.error) << c.text;
    // Every refusal, even one for a bare null, must report where reading stopped.
    EXPECT_TRUE(status.error().position) << c.text;
  }
}

}  // namespace
}  // namespace kdx
