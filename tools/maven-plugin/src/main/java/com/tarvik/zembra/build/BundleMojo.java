package com.tarvik.zembra.build;

import java.io.File;
import java.util.LinkedHashMap;
import java.util.Map;

import org.apache.maven.plugin.AbstractMojo;
import org.apache.maven.plugin.MojoExecutionException;
import org.apache.maven.plugins.annotations.LifecyclePhase;
import org.apache.maven.plugins.annotations.Mojo;
import org.apache.maven.plugins.annotations.Parameter;

/**
 * Writes the single-file program of the project's jar with the zembundle of
 * an unpacked ZembraW release. The parameters other than zembraHome are the
 * keys of zembundle's config file and mean what its options mean; a left-out
 * one is left to zembundle, but for launcher (the release's ZembraW), jar
 * (the project's jar) and output (target/ARTIFACT, with ".exe" on Windows).
 * A relative path is named from the project's folder, as Maven names every
 * File parameter. With runtime set, zembundle writes runtime/ beside the
 * output; with zip, the zip of both.
 */
@Mojo(name = "bundle", defaultPhase = LifecyclePhase.PACKAGE, threadSafe = true)
public class BundleMojo extends AbstractMojo {

    /** The folder of the unpacked ZembraW release for the build's system. */
    @Parameter(property = "zembra.home", required = true)
    private File zembraHome;

    @Parameter(defaultValue = "${project.build.directory}", readonly = true)
    private File buildDirectory;

    @Parameter(defaultValue = "${project.artifactId}", readonly = true)
    private String artifactId;

    @Parameter private File launcher;
    @Parameter(defaultValue = "${project.build.directory}/${project.build.finalName}.jar")
    private File jar;
    @Parameter private File directives;
    @Parameter private String text;
    @Parameter private File output;
    @Parameter private File icon;
    @Parameter private String productName;
    @Parameter private String description;
    @Parameter private String company;
    @Parameter private String copyright;
    @Parameter private String version;
    @Parameter private String executionLevel;
    @Parameter private String appId;
    @Parameter private File sign;
    @Parameter private File signPasswordFile;
    @Parameter private File runtime;
    /** More modules for the runtime, comma-separated: "java.sql,jdk.crypto.ec". */
    @Parameter private String addModules;
    @Parameter private boolean stripNativeCommands;
    @Parameter private File zip;

    @Override
    public void execute() throws MojoExecutionException {
        // One entry per key of the config file.
        Map<String, Object> settings = new LinkedHashMap<>();
        settings.put("launcher", launcher != null ? launcher : Zembundle.program(zembraHome, "ZembraW"));
        settings.put("jar", jar);
        settings.put("directives", directives);
        settings.put("text", text);
        settings.put("output", output != null ? output
                               : new File(buildDirectory, artifactId + (Zembundle.onWindows() ? ".exe" : "")));
        settings.put("icon", icon);
        settings.put("productName", productName);
        settings.put("description", description);
        settings.put("company", company);
        settings.put("copyright", copyright);
        settings.put("version", version);
        settings.put("executionLevel", executionLevel);
        settings.put("appId", appId);
        settings.put("sign", sign);
        settings.put("signPasswordFile", signPasswordFile);
        settings.put("runtime", runtime);
        settings.put("addModules", addModules);
        settings.put("stripNativeCommands", stripNativeCommands);
        settings.put("zip", zip);
        try {
            Zembundle.run(zembraHome, settings, new File(buildDirectory, "zembra-bundle.json"), getLog()::info);
        } catch (Zembundle.Failure failure) {
            throw new MojoExecutionException(failure.getMessage(), failure);
        }
    }
}
