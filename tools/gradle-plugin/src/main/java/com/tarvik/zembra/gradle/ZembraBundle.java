package com.tarvik.zembra.gradle;

import java.io.File;
import java.util.LinkedHashMap;
import java.util.Map;

import org.gradle.api.DefaultTask;
import org.gradle.api.GradleException;
import org.gradle.api.Task;
import org.gradle.api.tasks.Input;
import org.gradle.api.tasks.InputFile;
import org.gradle.api.tasks.Internal;
import org.gradle.api.tasks.Optional;
import org.gradle.api.tasks.OutputDirectory;
import org.gradle.api.tasks.OutputFile;
import org.gradle.api.tasks.TaskAction;

import com.tarvik.zembra.build.Zembundle;

/**
 * Writes the single-file program of a jar with the zembundle of an unpacked
 * ZembraW release. The properties other than zembraHome are the keys of
 * zembundle's config file and mean what its options mean; a path may be
 * anything Project.file takes. A left-out one is left to zembundle, but for
 * launcher (the release's ZembraW), jar (the output of the jar task) and
 * output (build/PROJECT, with ".exe" on Windows). zembraHome defaults to
 * the project property zembra.home. The key description is the property
 * fileDescription here: a task's description is Gradle's own. With runtime
 * set, zembundle writes runtime/ beside the output (the read-only property
 * runtimeFolder); with zip, the zip of both.
 */
public class ZembraBundle extends DefaultTask {
    private Object zembraHome;
    private Object launcher;
    private Object jar;
    private Object directives;
    private String text;
    private Object output;
    private Object icon;
    private String productName;
    private String fileDescription;
    private String company;
    private String copyright;
    private String version;
    private String executionLevel;
    private String appId;
    private Object sign;
    private Object signPasswordFile;
    private Object runtime;
    private String addModules;
    private boolean stripNativeCommands;
    private Object zip;

    private File file(Object path) {
        return path == null ? null : getProject().file(path);
    }

    @Internal
    public File getZembraHome() {
        Object home = zembraHome != null ? zembraHome : getProject().findProperty("zembra.home");
        if (home == null) {
            throw new GradleException("zembraBundle: set zembraHome (or the project property zembra.home) "
                                      + "to the folder of an unpacked ZembraW release");
        }
        return file(home);
    }

    public void setZembraHome(Object path) { zembraHome = path; }

    @InputFile
    public File getLauncher() {
        return launcher != null ? file(launcher) : Zembundle.program(getZembraHome(), "ZembraW");
    }

    public void setLauncher(Object path) { launcher = path; }

    @InputFile
    public File getJar() {
        if (jar != null) return file(jar);
        Task jarTask = getProject().getTasks().findByName("jar");
        if (jarTask == null) {
            throw new GradleException("zembraBundle: set jar, the application's jar");
        }
        return jarTask.getOutputs().getFiles().getSingleFile();
    }

    public void setJar(Object path) { jar = path; }

    @InputFile @Optional
    public File getDirectives() { return file(directives); }

    public void setDirectives(Object path) { directives = path; }

    @Input @Optional
    public String getText() { return text; }

    public void setText(String value) { text = value; }

    @OutputFile
    public File getOutput() {
        if (output != null) return file(output);
        String name = getProject().getName() + (Zembundle.onWindows() ? ".exe" : "");
        return new File(getProject().getBuildDir(), name);
    }

    public void setOutput(Object path) { output = path; }

    @InputFile @Optional
    public File getIcon() { return file(icon); }

    public void setIcon(Object path) { icon = path; }

    @Input @Optional
    public String getProductName() { return productName; }

    public void setProductName(String value) { productName = value; }

    @Input @Optional
    public String getFileDescription() { return fileDescription; }

    public void setFileDescription(String value) { fileDescription = value; }

    @Input @Optional
    public String getCompany() { return company; }

    public void setCompany(String value) { company = value; }

    @Input @Optional
    public String getCopyright() { return copyright; }

    public void setCopyright(String value) { copyright = value; }

    @Input @Optional
    public String getVersion() { return version; }

    public void setVersion(String value) { version = value; }

    @InputFile @Optional
    public File getSign() { return file(sign); }

    public void setSign(Object path) { sign = path; }

    @InputFile @Optional
    public File getSignPasswordFile() { return file(signPasswordFile); }

    public void setSignPasswordFile(Object path) { signPasswordFile = path; }

    @Input @Optional
    public String getExecutionLevel() { return executionLevel; }

    public void setExecutionLevel(String value) { executionLevel = value; }

    @Input @Optional
    public String getAppId() { return appId; }

    public void setAppId(String value) { appId = value; }

    /** The JDK whose jlink makes the runtime. */
    @Internal
    public File getRuntime() { return file(runtime); }

    public void setRuntime(Object path) { runtime = path; }

    /**
     * The JDK's release file, which names its version: the task's input for
     * the JDK, whose folder Gradle cannot take as one (Debian's holds links
     * to files of packages that may be missing, such as lib/src.zip).
     * Without the file zembundle says what the JDK lacks.
     */
    @InputFile @Optional
    public File getRuntimeRelease() {
        File release = runtime == null ? null : new File(getRuntime(), "release");
        return release != null && release.isFile() ? release : null;
    }

    /** More modules for the runtime, comma-separated: "java.sql,jdk.crypto.ec". */
    @Input @Optional
    public String getAddModules() { return addModules; }

    public void setAddModules(String value) { addModules = value; }

    @Input
    public boolean isStripNativeCommands() { return stripNativeCommands; }

    public void setStripNativeCommands(boolean value) { stripNativeCommands = value; }

    @OutputFile @Optional
    public File getZip() { return file(zip); }

    public void setZip(Object path) { zip = path; }

    /** The runtime beside the output that zembundle makes, when runtime is set. */
    @OutputDirectory @Optional
    public File getRuntimeFolder() {
        return runtime == null ? null : new File(getOutput().getAbsoluteFile().getParentFile(), "runtime");
    }

    @TaskAction
    public void bundle() {
        // One entry per key of the config file.
        Map<String, Object> settings = new LinkedHashMap<>();
        settings.put("launcher", getLauncher());
        settings.put("jar", getJar());
        settings.put("directives", getDirectives());
        settings.put("text", text);
        settings.put("output", getOutput());
        settings.put("icon", getIcon());
        settings.put("productName", productName);
        settings.put("description", fileDescription);
        settings.put("company", company);
        settings.put("copyright", copyright);
        settings.put("version", version);
        settings.put("executionLevel", executionLevel);
        settings.put("appId", appId);
        settings.put("sign", getSign());
        settings.put("signPasswordFile", getSignPasswordFile());
        settings.put("runtime", getRuntime());
        settings.put("addModules", addModules);
        settings.put("stripNativeCommands", stripNativeCommands);
        settings.put("zip", getZip());
        File config = new File(getTemporaryDir(), "zembra-bundle.json");
        try {
            Zembundle.run(getZembraHome(), settings, config, getLogger()::lifecycle);
        } catch (Zembundle.Failure failure) {
            throw new GradleException(failure.getMessage(), failure);
        }
    }
}
