/*
 * Checks the native-to-Java bridge against a real virtual machine, which a test environment starts
 * before the tests and destroys after them. The tests call a JniHost, then read back static fields
 * of the Java class or check that no Java exception is left pending.
 */
#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "game/shell/jni_host.h"

namespace {

JavaVM* g_vm = nullptr;
JNIEnv* g_env = nullptr;

class Jvm : public ::testing::Environment {
public:
    void SetUp() override {
        std::string cp = std::string("-Djava.class.path=") + SELKORA_JAVA_CLASSES;
        JavaVMOption opts[2];
        // The options only point at their text, so cp has to live until JNI_CreateJavaVM returns.
        opts[0].optionString = const_cast<char*>(cp.c_str());
        opts[1].optionString = const_cast<char*>("-Xrs");  // leave signals to the test binary
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = 2;
        args.options = opts;
        // On success g_env is valid only on the thread that creates the machine, the one the tests
        // run on.
        ASSERT_EQ(JNI_CreateJavaVM(&g_vm, reinterpret_cast<void**>(&g_env), &args), JNI_OK);
    }
    void TearDown() override {
        if (g_vm) g_vm->DestroyJavaVM();
    }
};
// Registered during static initialisation, so it is in place before the tests run; the framework
// takes ownership of the object and deletes it.
const auto* env_registered = ::testing::AddGlobalTestEnvironment(new Jvm);

jclass host_class() { return g_env->FindClass("org/selkora/test/Host"); }
int int_field(const char* name) {
    jclass c = host_class();
    return g_env->GetStaticIntField(c, g_env->GetStaticFieldID(c, name, "I"));
}
std::string string_field(const char* name) {
    jclass c = host_class();
    auto s = static_cast<jstring>(g_env->GetStaticObjectField(c, g_env->GetStaticFieldID(c, name, "Ljava/lang/String;")));
    // A null field gets a text of its own, because GetStringUTFChars needs a real string.
    if (!s) return "<null>";
    const char* chars = g_env->GetStringUTFChars(s, nullptr);
    std::string out = chars;
    g_env->ReleaseStringUTFChars(s, chars);
    return out;
}

TEST(JniHost, EachRequestReachesTheJavaSideWithItsArguments) {
    ASSERT_NE(g_env, nullptr);
    selkora::JniHost host(g_vm, "org/selkora/test/Host");
    host.ShowBannerAd(1);
    host.ShowFullscreenAdAM();
    // Called twice so that a count of 2 shows each call getting through.
    host.ShowFullscreenAdAM();
    host.ShowFullscreenAdCB();
    host.TwitterTweet("Our baby is here!", "Selkora");
    EXPECT_EQ(int_field("banner"), 1);
    EXPECT_EQ(int_field("admob"), 2);
    EXPECT_EQ(int_field("chartboost"), 1);
    EXPECT_EQ(string_field("message"), "Our baby is here!");
    EXPECT_EQ(string_field("title"), "Selkora");
    EXPECT_FALSE(g_env->ExceptionCheck());
}

TEST(JniHost, MissingClassMethodOrFailingHostIsASilentNoOp) {
    ASSERT_NE(g_env, nullptr);
    for (const char* cls : {"org/selkora/test/NoSuchHost", "org/selkora/test/EmptyHost", "org/selkora/test/ThrowingHost"}) {
        selkora::JniHost host(g_vm, cls);
        host.ShowBannerAd(1);
        host.ShowFullscreenAdAM();
        host.ShowFullscreenAdCB();
        host.TwitterTweet("m", "t");
        // Checked for each class, since an exception left pending would make further JNI calls,
        // such as the next host's, invalid.
        EXPECT_FALSE(g_env->ExceptionCheck()) << cls;
    }
}

TEST(JniHost, NoVirtualMachineDoesNothing) {
    selkora::JniHost host(nullptr, "org/selkora/test/Host");
    host.ShowBannerAd(1);
    host.TwitterTweet("m", "t");
    SUCCEED();
}

}  // namespace
