package org.selkora.test;

// A host whose methods fail: the game must not be left with a pending exception.
public class ThrowingHost {
    public static void ShowFullscreenAdAM() { throw new IllegalStateException("no ads today"); }
    public static void ShowBannerAd(long wrongSignature) {}
}
