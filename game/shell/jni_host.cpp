/*
 * Carries each request to a static Java method. A call gets the thread's JNIEnv, looks up class
 * and method, makes the call, then clears any exception and frees the class reference. When a
 * lookup step fails, the request is dropped silently.
 */
#include "game/shell/jni_host.h"

namespace selkora {

JniHost::JniHost(JavaVM* vm, std::string class_name) : vm_(vm), class_name_(std::move(class_name)) {}

// A thread unknown to the VM is attached on its first request; later ones on that thread get the
// environment from GetEnv. Without a VM or an environment the result is null, which every caller
// tests.
JNIEnv* JniHost::env() {
    if (!vm_) return nullptr;
    JNIEnv* e = nullptr;
    if (vm_->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6) == JNI_EDETACHED) {
        if (vm_->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr) != JNI_OK) return nullptr;
    }
    return e;
}

// On success the caller owns the returned local reference and must hand it to finish; on failure
// it is already released.
jclass JniHost::find(JNIEnv* e, const char* method, const char* sig, jmethodID& id) {
    jclass cls = e->FindClass(class_name_.c_str());
    if (!cls || e->ExceptionCheck()) {
        // Cleared before anything else, since few JNI calls are allowed while an exception is
        // pending.
        e->ExceptionClear();
        if (cls) e->DeleteLocalRef(cls);
        return nullptr;
    }
    id = e->GetStaticMethodID(cls, method, sig);
    if (!id || e->ExceptionCheck()) {
        e->ExceptionClear();
        e->DeleteLocalRef(cls);
        return nullptr;
    }
    return cls;
}

void JniHost::finish(JNIEnv* e, jclass cls) {
    // The host's own failures stay in the host: leave no exception pending.
    if (e->ExceptionCheck()) e->ExceptionClear();
    e->DeleteLocalRef(cls);
}

// The signature "(I)V" means one int in and nothing back; it has to match the Java method exactly
// or the lookup fails.
void JniHost::ShowBannerAd(int position) {
    JNIEnv* e = env();
    jmethodID id{};
    if (!e) return;
    if (jclass cls = find(e, "ShowBannerAd", "(I)V", id)) {
        e->CallStaticVoidMethod(cls, id, jint(position));
        finish(e, cls);
    }
}

void JniHost::ShowFullscreenAdAM() {
    JNIEnv* e = env();
    jmethodID id{};
    if (!e) return;
    if (jclass cls = find(e, "ShowFullscreenAdAM", "()V", id)) {
        e->CallStaticVoidMethod(cls, id);
        finish(e, cls);
    }
}

void JniHost::ShowFullscreenAdCB() {
    JNIEnv* e = env();
    jmethodID id{};
    if (!e) return;
    if (jclass cls = find(e, "ShowFullscreenAdCB", "()V", id)) {
        e->CallStaticVoidMethod(cls, id);
        finish(e, cls);
    }
}

void JniHost::TwitterTweet(const std::string& message, const std::string& title) {
    JNIEnv* e = env();
    jmethodID id{};
    if (!e) return;
    jclass cls = find(e, "TwitterTweet", "(Ljava/lang/String;Ljava/lang/String;)V", id);
    if (!cls) return;
    jstring m = e->NewStringUTF(message.c_str());
    jstring t = e->NewStringUTF(title.c_str());
    // Skipped if either string could not be made; the references are still released and finish
    // clears the exception.
    if (m && t) e->CallStaticVoidMethod(cls, id, m, t);
    if (m) e->DeleteLocalRef(m);
    if (t) e->DeleteLocalRef(t);
    finish(e, cls);
}

}  // namespace selkora
