package org.selkora.test;

// Stands in for the phone app's activity: remembers what the game asked for.
public class Host {
    public static int banner = -1;
    public static int admob = 0;
    public static int chartboost = 0;
    public static String message = null;
    public static String title = null;

    public static void ShowBannerAd(int position) { banner = position; }
    public static void ShowFullscreenAdAM() { admob++; }
    public static void ShowFullscreenAdCB() { chartboost++; }
    public static void TwitterTweet(String m, String t) { message = m; title = t; }
}
