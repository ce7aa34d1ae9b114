package org.selkora.test;

// A host app without any of the game's methods.
public class EmptyHost {
    public static int ShowBannerAd = 0;  // a field, not a method, of the same name
}
