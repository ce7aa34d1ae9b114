#pragma once
// The host as the phone's app answers it: static void methods of a Java
// class, looked up by name and signature at the moment of each call.
#include <jni.h>

#include <string>

#include "game/shell/bridge.h"

namespace selkora {

class JniHost : public Host {
public:
    // `class_name` in JNI form ("org/selkora/game/SelkoraActivity").
    JniHost(JavaVM* vm, std::string class_name);
    void ShowBannerAd(int position) override;
    void ShowFullscreenAdAM() override;
    void ShowFullscreenAdCB() override;
    void TwitterTweet(const std::string& message, const std::string& title) override;

private:
    JNIEnv* env();
    // Finds class and method; nullptr (with any exception cleared) when either is missing.
    jclass find(JNIEnv* e, const char* method, const char* sig, jmethodID& id);
    void finish(JNIEnv* e, jclass cls);

    JavaVM* vm_;
    std::string class_name_;
};

}  // namespace selkora
