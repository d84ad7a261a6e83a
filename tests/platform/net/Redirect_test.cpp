// SPDX-License-Identifier: MIT
#include "Redirect.h"

#include <gtest/gtest.h>

#include <string>

namespace KxC::Http {

namespace {

using Verdict = Redirect::Verdict;

Redirect From(const std::string& url, const std::string& location)
{
    return JudgeRedirect(url, url, location);
}

/// Whether a redirect from one to the other takes the request's own lines along.
bool KeepsLines(const std::string& url, const std::string& location)
{
    const Redirect redirect = From(url, location);
    EXPECT_EQ(Verdict::Follow, redirect.verdict) << url << " -> " << location;
    return redirect.isOwnOrigin;
}

} // namespace

TEST(Redirect, GoesOnFromTheAddressThatAnswered)
{
    EXPECT_EQ("http://a.example/1/3.png?k=1", From("http://a.example/1/2.png", "3.png?k=1").url);
    EXPECT_EQ("http://a.example/3", From("http://a.example/1/2", "/3").url);
    EXPECT_EQ("http://b.example/3", From("http://a.example/1/2", "//b.example/3").url);
    EXPECT_EQ("http://a.example/x%20y", From("http://a.example/", "/x y").url);
    EXPECT_EQ("https://b.example/2",
              JudgeRedirect("https://a.example/1", "https://b.example/1", "2").url);
}

TEST(Redirect, OwnOriginIsHostAndPort)
{
    EXPECT_TRUE(KeepsLines("https://a.example/1", "/2"));
    EXPECT_TRUE(KeepsLines("https://a.example/1", "https://A.Example:443/2"));
    EXPECT_TRUE(KeepsLines("http://a.example:8080/1", "http://a.example:8080/2"));
    EXPECT_FALSE(KeepsLines("https://a.example/1", "https://b.example/1"));
    EXPECT_FALSE(KeepsLines("https://a.example/1", "https://sub.a.example/1"));
    EXPECT_FALSE(KeepsLines("https://a.example/1", "https://a.example:8443/1"));
    EXPECT_FALSE(KeepsLines("https://a.example/1", "https://a.example@b.example/1"));
    EXPECT_FALSE(KeepsLines("https://a.example/1", "//b.example/1"));
}

TEST(Redirect, SameHostsHttpsCountsAsItsHttp)
{
    EXPECT_TRUE(KeepsLines("http://a.example/1", "https://a.example/1"));
    EXPECT_FALSE(KeepsLines("http://a.example/1", "https://a.example:8443/1"));
    EXPECT_FALSE(KeepsLines("http://a.example:8080/1", "https://a.example/1"));
}

TEST(Redirect, ComparesWithTheFirstAddressNotTheLast)
{
    const std::string asked = "https://a.example/1";
    const std::string other = "https://b.example/1";
    EXPECT_FALSE(JudgeRedirect(asked, other, "/2").isOwnOrigin);
    EXPECT_TRUE(JudgeRedirect(asked, other, asked).isOwnOrigin);
}

TEST(Redirect, UserAndPasswordStayWithTheirHost)
{
    const std::string asked = "https://me:p%40ss@a.example/1";
    EXPECT_EQ("https://me:p%40ss@a.example/2", From(asked, "/2").url);
    EXPECT_EQ("https://me:p%40ss@a.example/2", From(asked, "https://a.example/2").url);
    EXPECT_EQ("https://b.example/2", From(asked, "https://b.example/2").url);
    EXPECT_EQ("https://you@a.example/2", From(asked, "https://you@a.example/2").url);
}

TEST(Redirect, OtherSchemesAndTheWayDownAreRefused)
{
    EXPECT_EQ(Verdict::OtherScheme, From("http://a.example/", "file:///etc/hostname").verdict);
    EXPECT_EQ(Verdict::OtherScheme, From("http://a.example/", "ftp://a.example/1").verdict);
    EXPECT_EQ(Verdict::OtherScheme, From("http://a.example/", "gopher://a.example/1").verdict);
    EXPECT_EQ(Verdict::LeavesTls, From("https://a.example/", "http://a.example/").verdict);
    EXPECT_EQ(Verdict::LeavesTls, From("https://a.example/", "HTTP://b.example/").verdict);
    EXPECT_EQ(
        Verdict::LeavesTls,
        JudgeRedirect("http://a.example/", "https://b.example/", "http://a.example/").verdict);
}

TEST(Redirect, NonsenseIsMalformed)
{
    for (const char* location :
         {"http://", "http://a.example:99999/", "http://a b/", "/a\x01z", "http://[::1/"})
        EXPECT_EQ(Verdict::Malformed, From("http://a.example/", location).verdict) << location;
}

} // namespace KxC::Http
